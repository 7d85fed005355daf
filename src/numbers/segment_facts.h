// What a segment is, and what one is worth: the facts every front end and
// engine shares about the seven-digit heads of mobile numbers.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace haoduan {

// The mobile segments: seven digits, 1300000 (130) to 1999999 (199).
inline constexpr std::uint32_t kFirstMobileSegment = 1300000;
inline constexpr std::uint32_t kLastMobileSegment = 1999999;

// The numbers one segment gives: its suffixes 0000 to 9999.
inline constexpr int kNumbersPerSegment = 10000;

// True when `member` is exactly seven ASCII digits naming a mobile segment
// (13x to 19x): the only members that are ever written as numbers.
bool isMobileSegment(std::string_view member);

// "可以生成：N个号码！" for `segments` segments (N = segments x 10000, a plain
// whole number), GBK.
Text numbersToGenerateText(std::size_t segments);

}  // namespace haoduan
