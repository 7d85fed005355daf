// Tests hold GBK texts against the bytes they expect, written in the test as
// std::string or char pointers (ASCII, or GBK made by gbk()): equal when the
// bytes are. Only the tests compare across the two types; the program turns
// one encoding into the other explicitly. Every suite includes this first
// (tests/CMakeLists.txt).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace haoduan {

inline bool operator==(const Text& a, std::string_view b) {
  return std::string_view(a) == b;
}

inline bool operator==(const std::vector<Text>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == std::string_view(b[i]))) return false;
  }
  return true;
}

// Messages of failed checks show a Text as its bytes.
inline std::ostream& operator<<(std::ostream& os, const Text& t) {
  return os << t.bytes();
}

// gtest shows a Text that differs as its bytes.
inline void PrintTo(const Text& t, std::ostream* os) {
  *os << '"' << t.bytes() << '"';
}

}  // namespace haoduan
