#include "lists/phone_number.h"

#include <string>

#include "text/encoding.h"

namespace haoduan {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '-';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// One character of a token as the ASCII it stands for: full-width digits,
// plus, hyphen and the ideographic space, in UTF-8 (the command line, files)
// or GBK (the window), read as 0-9, +, - and space; any other byte as itself.
// UTF-8 never has A1 or A3 as a lead byte, so the two spellings cannot be
// mistaken for each other.
struct Unit {
  char c;
  size_t bytes;
};

Unit unitAt(std::string_view t, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(t[i + k]); };
  const size_t rest = t.size() - i;
  if (rest >= 3 && b(0) == 0xEF && b(1) == 0xBC) {  // U+FF00..FF3F
    const unsigned char x = b(2);
    if (x >= 0x90 && x <= 0x99) return {static_cast<char>('0' + (x - 0x90)), 3};
    if (x == 0x8B) return {'+', 3};
    if (x == 0x8D) return {'-', 3};
  }
  if (rest >= 3 && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return {' ', 3};  // U+3000
  if (rest >= 2 && b(0) == 0xA3) {
    const unsigned char x = b(1);
    if (x >= 0xB0 && x <= 0xB9) return {static_cast<char>('0' + (x - 0xB0)), 2};
    if (x == 0xAB) return {'+', 2};
    if (x == 0xAD) return {'-', 2};
  }
  if (rest >= 2 && b(0) == 0xA1 && b(1) == 0xA1) return {' ', 2};
  return {t[i], 1};
}

}  // namespace

std::string_view trimAsciiSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::uint32_t ParsedNumber::segment() const {
  std::uint32_t s = 0;
  for (int i = 0; i < 7; ++i) s = s * 10 + static_cast<std::uint32_t>(digits[i] - '0');
  return s;
}

ParsedNumber parseNumber(std::string_view token) {
  ParsedNumber p;
  const std::string_view t = trimAsciiSpace(token);
  if (t.empty()) {
    p.error = NumberError::blank;
    return p;
  }
  size_t i = 0;
  const auto skipSeparators = [&] {
    while (i < t.size()) {
      const Unit u = unitAt(t, i);
      if (!isSeparator(u.c)) break;
      i += u.bytes;
    }
  };
  const auto hasDigitFrom = [&](size_t at) {
    for (; at < t.size(); at += unitAt(t, at).bytes) {
      if (isDigit(unitAt(t, at).c)) return true;
    }
    return false;
  };
  bool plus = false;
  // "+" and the international call prefix "00" both lead a country code; a
  // plus with no digit after it is no number at all, and "00" alone is two
  // digits.
  const Unit first = unitAt(t, i);
  if (first.c == '+') {
    plus = true;
    i += first.bytes;
    if (!hasDigitFrom(i)) {
      p.error = NumberError::noDigits;
      return p;
    }
  } else if (first.c == '0' && i + first.bytes < t.size() && unitAt(t, i + first.bytes).c == '0') {
    const size_t after = i + first.bytes + unitAt(t, i + first.bytes).bytes;
    if (hasDigitFrom(after)) {
      plus = true;
      i = after;
    }
  }
  if (plus) {
    skipSeparators();
    const Unit a = i < t.size() ? unitAt(t, i) : Unit{'\0', 0};
    const Unit b = a.bytes > 0 && i + a.bytes < t.size() ? unitAt(t, i + a.bytes) : Unit{'\0', 0};
    if (a.c != '8' || b.c != '6') {
      p.error = NumberError::foreignCode;
      return p;
    }
    i += a.bytes + b.bytes;
  }
  // Digits beyond eleven are only counted, for the message; the first
  // thirteen are kept so that a leading 86 can still be dropped.
  char kept[13];
  size_t count = 0;
  while (i < t.size()) {
    const Unit u = unitAt(t, i);
    if (isDigit(u.c)) {
      if (count < sizeof kept) kept[count] = u.c;
      ++count;
    } else if (!isSeparator(u.c)) {
      p.error = NumberError::badCharacter;
      p.badAt = static_cast<std::uint32_t>(i);
      return p;
    }
    i += u.bytes;
  }
  if (count == 0) {
    p.error = NumberError::noDigits;
    return p;
  }
  size_t start = 0;
  // A mobile number begins with 1, so a leading 86 can only be the country.
  if (!plus && count >= 9 && kept[0] == '8' && kept[1] == '6' && kept[2] == '1') start = 2;
  const size_t length = count - start;
  if (kept[start] != '1') {
    p.error = NumberError::notMobile;
    return p;
  }
  if (length < 7 || length > 11) {
    p.error = NumberError::badLength;
    p.counted = static_cast<std::uint32_t>(length);
    return p;
  }
  for (size_t k = 0; k < length; ++k) p.digits[k] = kept[start + k];
  p.length = static_cast<std::uint8_t>(length);
  return p;
}

Text numberErrorReason(const ParsedNumber& parsed, std::string_view token) {
  static const Text badBefore = gbk("号码里不能有“");
  static const Text badAfter = gbk("”");
  static const Text wide = gbk("号码里不能有汉字或全角字符");
  static const Text control = gbk("号码里不能有控制字符");
  static const Text foreign = gbk("不是中国的号码：国家代码只认 +86");
  static const Text noDigits = gbk("没有数字");
  static const Text notMobile = gbk("不是手机号码：手机号码以 1 开头");
  static const Text lengthBefore = gbk("有 ");
  static const Text lengthAfter = gbk(" 位数字，号码应为 7 到 11 位");
  switch (parsed.error) {
    case NumberError::none:
    case NumberError::blank:
      return Text();
    case NumberError::badCharacter: {
      // Only a printable ASCII character is shown: the token's other bytes
      // may be in any encoding, and the message must read cleanly in all.
      const std::string_view t = trimAsciiSpace(token);
      const unsigned char c =
          parsed.badAt < t.size() ? static_cast<unsigned char>(t[parsed.badAt]) : 0;
      if (c >= 0x80) return wide;
      if (c < 0x21 || c == 0x7f) return control;
      return joinTexts(badBefore, std::string_view(t.substr(parsed.badAt, 1)), badAfter);
    }
    case NumberError::foreignCode:
      return foreign;
    case NumberError::noDigits:
      return noDigits;
    case NumberError::notMobile:
      return notMobile;
    case NumberError::badLength:
      return joinTexts(lengthBefore, std::to_string(parsed.counted), lengthAfter);
  }
  return Text();
}

}  // namespace haoduan
