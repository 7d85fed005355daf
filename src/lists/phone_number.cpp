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
  bool plus = false;
  // "+" and the international call prefix "00" both lead a country code.
  const size_t lead = t[0] == '+' ? 1 : t.starts_with("00") ? 2 : 0;
  if (lead > 0) {
    plus = true;
    i += lead;
    while (i < t.size() && isSeparator(t[i])) ++i;
    if (t.substr(i, 2) != "86") {
      p.error = NumberError::foreignCode;
      return p;
    }
    i += 2;
  }
  // Digits beyond eleven are only counted, for the message; the first
  // thirteen are kept so that a leading 86 can still be dropped.
  char kept[13];
  size_t count = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (isDigit(c)) {
      if (count < sizeof kept) kept[count] = c;
      ++count;
    } else if (!isSeparator(c)) {
      p.error = NumberError::badCharacter;
      p.badAt = static_cast<std::uint32_t>(i);
      return p;
    }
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
