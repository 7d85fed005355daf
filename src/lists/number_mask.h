// A wildcard mask over whole numbers: 11 characters, each a digit that must
// be there or ? (also *) for any digit, such as 139????8888. The first seven
// characters choose segments; the last four give the numbers written within
// a segment, so a mask with k free digits among them yields 10^k numbers per
// segment, produced directly rather than filtered out of all 10000.
//
// Immutable after parsing; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/status.h"
#include "text/text.h"

namespace haoduan {

class NumberMask {
 public:
  static constexpr int kLength = 11;

  // The mask that lets every number through.
  NumberMask();

  // Reads a pattern (GBK). A pattern of another length or with other
  // characters is an invalid argument; *out is then unchanged.
  static Status parse(std::string_view pattern, NumberMask* out);

  // True when the segment's seven digits fit the first seven characters.
  bool matchesSegment(std::uint32_t segment) const;
  // The four-digit endings (0 .. 9999) that fit the last four characters,
  // ascending.
  const std::vector<std::uint16_t>& suffixes() const { return suffixes_; }
  // True for the mask that lets everything through.
  bool all() const { return all_; }

 private:
  std::array<char, kLength> pattern_;
  std::vector<std::uint16_t> suffixes_;
  bool all_ = true;
};

}  // namespace haoduan
