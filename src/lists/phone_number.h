// Reading one mobile number as users write it, for lookups and exclusion
// lists: 7 to 11 digits beginning with 1 (a segment, part of a number, or a
// whole number), optionally led by +86, 0086 or 86, with spaces and dashes anywhere
// between the digits ("+86 139-1234-5678"). Full-width digits, plus, hyphen
// and space (１３９，＋８６) count as their ASCII forms, in UTF-8 or GBK.
//
// Pure; any thread. parseNumber allocates nothing, so it can run over
// millions of lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace haoduan {

enum class NumberError : std::uint8_t {
  none,
  blank,         // nothing but white space
  badCharacter,  // a character that has no place in a number
  foreignCode,   // + followed by a country code other than 86
  noDigits,      // only signs and separators
  notMobile,     // does not begin with 1
  badLength,     // fewer than 7 or more than 11 digits
};

struct ParsedNumber {
  char digits[11];  // the digits, without 86 and separators
  std::uint8_t length = 0;
  NumberError error = NumberError::none;
  std::uint32_t badAt = 0;    // badCharacter: the character's offset in the trimmed token
  std::uint32_t counted = 0;  // badLength: how many digits the token has (86 aside)

  bool ok() const { return error == NumberError::none; }
  std::string_view view() const { return {digits, length}; }
  // The first seven digits as a number (1391234); ok() only.
  std::uint32_t segment() const;
};

// The number in one token; leading and trailing white space is ignored.
ParsedNumber parseNumber(std::string_view token);

// Why the token is not a number, as GBK text for the user ("有 5 位数字，号码
// 应为 7 到 11 位"); empty for a number or a blank token. token is the one
// given to parseNumber.
Text numberErrorReason(const ParsedNumber& parsed, std::string_view token);

// Drops ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trimAsciiSpace(std::string_view text);

}  // namespace haoduan
