#include "app/segment_box.h"

#include "numbers/segment_facts.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

bool isAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The full-width space U+3000 in GBK.
constexpr unsigned char kWideSpaceLead = 0xA1;
constexpr unsigned char kWideSpaceTrail = 0xA1;

// A token longer than this is shown cut, with an ellipsis.
constexpr std::size_t kShownBytes = 40;

}  // namespace

std::vector<std::string_view> boxTokens(const Text& boxText) {
  std::vector<std::string_view> tokens;
  const std::string_view text(boxText);
  std::size_t start = 0;
  std::size_t i = 0;
  const auto endToken = [&](std::size_t end) {
    if (end > start) tokens.push_back(text.substr(start, end - start));
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (isAsciiSpace(c)) {
        endToken(i);
        start = i + 1;
      }
      ++i;
      continue;
    }
    // A lead byte: the character is two bytes (one where the text ends).
    const std::size_t width = i + 1 < text.size() ? 2 : 1;
    if (width == 2 && c == kWideSpaceLead &&
        static_cast<unsigned char>(text[i + 1]) == kWideSpaceTrail) {
      endToken(i);
      start = i + 2;
    }
    i += width;
  }
  endToken(text.size());
  return tokens;
}

BoxSegments readSegmentBox(const Text& boxText) {
  BoxSegments out;
  for (std::string_view token : boxTokens(boxText)) {
    if (isMobileSegment(token)) {
      out.segments.emplace_back(token);
      continue;
    }
    if (out.others++ == 0) {
      // Cut between characters, never inside one, so the message stays text.
      const std::string utf8 = gbkToUtf8(Text(token));
      const std::size_t keep = utf8WholeBytes(std::string_view(utf8).substr(0, kShownBytes));
      out.firstOther = utf8ToGbk(utf8.substr(0, keep) + (keep < utf8.size() ? "…" : std::string()));
    }
  }
  return out;
}

Text BoxSegments::othersLine(const char* verbUtf8) const {
  if (others == 0) return Text();
  return joinTexts(gbk("另有 "), numberToText(static_cast<double>(others)),
                   gbk(" 项不是 7 位的手机号码段（13x 到 19x），"), gbk(verbUtf8),
                   gbk("，第一项是“"), firstOther, gbk("”。"));
}

bool isBoxSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
         c == u'\u3000' || c == u'\u2028' || c == u'\u2029';
}

bool appendNeedsSpace(const Text& boxText) {
  if (boxText.empty()) return false;
  // The last character starts after the last whole character before it:
  // found from the front, since a GBK trail byte can look like a lead byte.
  const std::string_view text(boxText);
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size();) {
    last = i;
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 2;
  }
  const std::string_view c = text.substr(last);
  if (c.size() == 2) {
    return !(static_cast<unsigned char>(c[0]) == kWideSpaceLead &&
             static_cast<unsigned char>(c[1]) == kWideSpaceTrail);
  }
  return !isAsciiSpace(static_cast<unsigned char>(c[0]));
}

}  // namespace haoduan
