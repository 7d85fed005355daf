/*
 * Parses an 11-character pattern into a digit-or-? array, stores the ascending four-digit endings
 * its last four positions allow, and checks a seven-digit segment against its first seven
 * positions; the default mask is all ? with every ending.
 */
#include "lists/number_mask.h"

#include <string>

#include "text/encoding.h"

namespace haoduan {
namespace {

bool isWild(char c) {
  return c == '?' || c == '*';
}

}  // namespace

NumberMask::NumberMask() {
  pattern_.fill('?');
  suffixes_.resize(10000);
  for (int i = 0; i < 10000; ++i) suffixes_[static_cast<size_t>(i)] = static_cast<std::uint16_t>(i);
}

Status NumberMask::parse(std::string_view pattern, NumberMask* out) {
  // Only when the byte count is off: a byte at or above 0x80 and the byte after it count as one
  // GBK character.
  if (pattern.size() != kLength) {
    // Count characters, not bytes, for a pattern typed with Chinese in it.
    int chars = 0;
    for (size_t i = 0; i < pattern.size(); ++i, ++chars) {
      if (static_cast<unsigned char>(pattern[i]) >= 0x80) ++i;
    }
    if (chars != kLength) {
      return Status::invalidArgument("号码模板应有 11 个字符（数字或 ?），现在有 " +
                                     std::to_string(chars) + " 个");
    }
  }
  // Any non-ASCII byte fails here, so after this loop the pattern is exactly 11 ASCII bytes.
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if ((c < '0' || c > '9') && !isWild(c)) {
      const size_t n = static_cast<unsigned char>(c) >= 0x80 && i + 1 < pattern.size() ? 2 : 1;
      return Status::invalidArgument("号码模板里只能有数字和 ? 或 *，不能有“" +
                                     gbkToUtf8(pattern.substr(i, n)) + "”");
    }
  }
  NumberMask m;
  m.all_ = true;
  for (int i = 0; i < kLength; ++i) {
    m.pattern_[static_cast<size_t>(i)] =
        isWild(pattern[static_cast<size_t>(i)]) ? '?' : pattern[static_cast<size_t>(i)];
    m.all_ = m.all_ && m.pattern_[static_cast<size_t>(i)] == '?';
  }
  m.suffixes_.clear();
  for (int s = 0; s < 10000; ++s) {
    const int digits[4] = {s / 1000, s / 100 % 10, s / 10 % 10, s % 10};
    bool fits = true;
    for (int k = 0; k < 4 && fits; ++k) {
      const char c = m.pattern_[static_cast<size_t>(7 + k)];
      fits = c == '?' || c - '0' == digits[k];
    }
    if (fits) m.suffixes_.push_back(static_cast<std::uint16_t>(s));
  }
  *out = std::move(m);
  return {};
}

bool NumberMask::matchesSegment(std::uint32_t segment) const {
  for (int i = 6; i >= 0; --i) {
    const char c = pattern_[static_cast<size_t>(i)];
    if (c != '?' && static_cast<std::uint32_t>(c - '0') != segment % 10) return false;
    segment /= 10;
  }
  return segment == 0;
}

}  // namespace haoduan
