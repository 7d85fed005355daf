/*
 * Reads the GBK text of the segments box through readSegmentTokens and sorts each token into
 * either a segment or an other, counting repeats with a bit set that spans the mobile segment
 * range. It also builds the two message lines that report the others and the repeats. It answers
 * whether an append to GBK box text needs a separating space.
 */
#include "app/segment_box.h"

#include <cstdint>

#include "numbers/segment_facts.h"
#include "numbers/segment_tokens.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

// One bit per mobile segment: a whole province (half a million segments) is
// checked for repeats in one pass over 88 KB.
class SeenSegments {
 public:
  // True when the segment was seen before.
  bool testAndSet(std::uint32_t segment) {
    // The offset from kFirstMobileSegment picks word bit / 64 and bit bit % 64; for example,
    // offset 130 sets bit 2 of word 2.
    const std::uint32_t bit = segment - kFirstMobileSegment;
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    std::uint64_t& word = words_[bit / 64];
    const bool seen = (word & mask) != 0;
    word |= mask;
    return seen;
  }

 private:
  std::vector<std::uint64_t> words_ =
      std::vector<std::uint64_t>((kLastMobileSegment - kFirstMobileSegment) / 64 + 1);
};

}  // namespace

std::vector<std::string_view> boxTokens(const Text& boxText) {
  std::vector<std::string_view> tokens;
  readSegmentTokens(boxText, TokenEncoding::gbk,
                    [&](const SegmentToken& t) { tokens.push_back(t.member()); });
  return tokens;
}

BoxSegments readSegmentBox(const Text& boxText) {
  BoxSegments out;
  SeenSegments seen;
  readSegmentTokens(boxText, TokenEncoding::gbk, [&](const SegmentToken& t) {
    if (t.segment != 0) {
      out.segments.emplace_back(t.member());
      if (seen.testAndSet(t.segment)) ++out.repeated;
      return;
    }
    // Only the first non-segment token is kept for the message: it is shortened as UTF-8 and
    // converted back to GBK. Later ones are only counted.
    if (out.others++ == 0) out.firstOther = utf8ToGbk(shortenedForMessage(gbkToUtf8(t.text)));
  });
  return out;
}

Text BoxSegments::othersLine(const char* verbUtf8) const {
  if (others == 0) return Text();
  return joinTexts(gbk("另有 "), numberToText(static_cast<double>(others)),
                   gbk(" 项不是 7 位的手机号码段（13x 到 19x），"), gbk(verbUtf8),
                   gbk("，第一项是“"), firstOther, gbk("”。"));
}

Text BoxSegments::repeatedLine(const char* whatUtf8) const {
  if (repeated == 0) return Text();
  return joinTexts(gbk("其中 "), numberToText(static_cast<double>(repeated)),
                   gbk(" 个号码段重复（"), gbk(whatUtf8),
                   gbk("），可用右键菜单的“去掉重复的号码段”去掉。"));
}

bool isBoxSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
         c == u'\u3000' || c == u'\u2028' || c == u'\u2029';
}

bool appendNeedsSpace(const Text& boxText) {
  return !boxText.empty() && !endsInTokenSpace(boxText, TokenEncoding::gbk);
}

}  // namespace haoduan
