// A stream buffer that takes `room` bytes, then fails every write: standard
// output behind a full disk or a closed pipe.
#pragma once

#include <algorithm>
#include <streambuf>
#include <string>

namespace haoduan::test {

class FullBuf : public std::streambuf {
 public:
  explicit FullBuf(size_t room) : room_(room) {}
  std::string taken;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const size_t k = std::min(room_ - taken.size(), static_cast<size_t>(n));
    taken.append(s, k);
    return static_cast<std::streamsize>(k);
  }
  int_type overflow(int_type c) override {
    if (c == traits_type::eof() || taken.size() >= room_) return traits_type::eof();
    taken.push_back(static_cast<char>(c));
    return c;
  }

 private:
  size_t room_;
};

}  // namespace haoduan::test
