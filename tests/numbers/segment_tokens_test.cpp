// The one token rule of 编辑框2 (GBK) and the command line's segment files
// (UTF-8), whole and read in pieces.
#include "numbers/segment_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"

namespace haoduan {
namespace {

struct Read {
  std::string member;
  std::uint32_t segment;
  bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
  return os << '"' << r.member << "\" " << r.segment;
}

std::vector<Read> whole(std::string_view text, TokenEncoding encoding) {
  std::vector<Read> out;
  readSegmentTokens(text, encoding, [&](const SegmentToken& t) {
    EXPECT_FALSE(t.text.empty());
    out.push_back({std::string(t.member()), t.segment});
  });
  return out;
}

// The text in the pieces that `cuts` gives (offsets in increasing order).
std::vector<Read> pieces(std::string_view text, TokenEncoding encoding,
                         const std::vector<std::size_t>& cuts) {
  std::vector<Read> out;
  SegmentTokenReader reader(encoding, [&](const SegmentToken& t) {
    out.push_back({std::string(t.member()), t.segment});
  });
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    reader.feed(text.substr(from, cut - from));
    from = cut;
  }
  reader.feed(text.substr(from));
  reader.finish();
  return out;
}

// Every cut in two, and a byte at a time, reads as the whole text does.
void expectSameInPieces(std::string_view text, TokenEncoding encoding) {
  const std::vector<Read> expected = whole(text, encoding);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(pieces(text, encoding, {cut}), expected) << "cut at " << cut;
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < text.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(pieces(text, encoding, everyByte), expected) << "a byte at a time";
}

constexpr std::uint32_t kNone = 0;

// Texts written in UTF-8 and read in both encodings: a member that is not a
// segment is expected in the encoding it was read in.
TEST(SegmentTokens, FullWidthDigitsAndSpacesInBothEncodings) {
  struct Case {
    const char* text;
    std::vector<Read> tokens;  // members in UTF-8
  } cases[] = {
      {"", {}},
      {" \t\r\n\v\f\u3000", {}},
      {"1300360 1300361", {{"1300360", 1300360}, {"1300361", 1300361}}},
      {"1300360\u30001300361\u3000", {{"1300360", 1300360}, {"1300361", 1300361}}},
      {"1300360\r\n1300361\r1300362\n\t1300363",
       {{"1300360", 1300360}, {"1300361", 1300361}, {"1300362", 1300362}, {"1300363", 1300363}}},
      {"１３００３６０", {{"1300360", 1300360}}},
      {"\u3000１９９９９９９\r\n", {{"1999999", 1999999}}},
      {"1３0０3６0", {{"1300360", 1300360}}},
      // Too short, too long, outside 13x..19x: kept as typed, never a segment.
      {"１３００３６ １３００３６０１ １２９９９９９",
       {{"１３００３６", kNone}, {"１３００３６０１", kNone}, {"１２９９９９９", kNone}}},
      {"13OO360 号段１３００３６０ ＋1300360 1300360。",
       {{"13OO360", kNone},
        {"号段１３００３６０", kNone},
        {"＋1300360", kNone},
        {"1300360。", kNone}}},
      // 、 and the full-width comma separate nothing.
      {"1300360、1300361，1300362", {{"1300360、1300361，1300362", kNone}}},
  };
  for (const Case& c : cases) {
    for (TokenEncoding encoding : {TokenEncoding::gbk, TokenEncoding::utf8}) {
      const bool isGbk = encoding == TokenEncoding::gbk;
      SCOPED_TRACE(std::string(c.text) + (isGbk ? " (GBK)" : " (UTF-8)"));
      const std::string text = isGbk ? std::string(utf8ToGbk(c.text)) : c.text;
      std::vector<Read> expected = c.tokens;
      for (Read& r : expected) {
        if (isGbk) r.member = std::string(utf8ToGbk(r.member));
      }
      EXPECT_EQ(whole(text, encoding), expected);
      expectSameInPieces(text, encoding);
    }
  }
}

// Bytes as they stand, for what only one encoding has: characters cut by the
// end, stray bytes, the byte-order mark, the line and paragraph separators.
TEST(SegmentTokens, BytesOfOneEncoding) {
  struct Case {
    TokenEncoding encoding;
    std::string text;
    std::vector<Read> tokens;
  } cases[] = {
      // A lone lead byte at the end stays a byte of its token.
      {TokenEncoding::gbk, "1300360 \xA3", {{"1300360", 1300360}, {"\xA3", kNone}}},
      {TokenEncoding::gbk, "1300360\xA3", {{"1300360\xA3", kNone}}},
      {TokenEncoding::gbk,
       "\xA3\xB1\xA3\xB3\xA3\xB0\xA3\xB0\xA3\xB3\xA3\xB6\xA3",
       {{"\xA3\xB1\xA3\xB3\xA3\xB0\xA3\xB0\xA3\xB3\xA3\xB6\xA3", kNone}}},
      // A lead byte without its trail takes no line break with it.
      {TokenEncoding::gbk, "\xA3\n1300360", {{"\xA3", kNone}, {"1300360", 1300360}}},
      // A1 A1 only where it is a character: 啊 (B0 A1) then 、 (A1 A2), and
      // 啊 then the full-width space.
      {TokenEncoding::gbk,
       "\xB0\xA1\xA1\xA2"
       "1300360",
       {{"\xB0\xA1\xA1\xA2"
         "1300360",
         kNone}}},
      {TokenEncoding::gbk,
       "\xB0\xA1\xA1\xA1"
       "1300360",
       {{"\xB0\xA1", kNone}, {"1300360", 1300360}}},
      // The bytes of a full-width digit behind the lead of another character.
      {TokenEncoding::gbk, "\x81\xA3\xB1\xB3", {{"\x81\xA3\xB1\xB3", kNone}}},
      {TokenEncoding::utf8, "1300360 \xE3\x80", {{"1300360", 1300360}, {"\xE3\x80", kNone}}},
      {TokenEncoding::utf8, "1300360\xEF\xBC", {{"1300360\xEF\xBC", kNone}}},
      {TokenEncoding::utf8,
       "\xE3\xE3\x80\x80"
       "1300360",
       {{"\xE3", kNone}, {"1300360", 1300360}}},
      {TokenEncoding::utf8,
       "1300360\u20281300361\u2029",
       {{"1300360", 1300360}, {"1300361", 1300361}}},
      // The byte-order mark only at the very start.
      {TokenEncoding::utf8,
       "\xEF\xBB\xBF"
       "1300360",
       {{"1300360", 1300360}}},
      {TokenEncoding::utf8, "\xEF\xBB\xBF", {}},
      {TokenEncoding::utf8, "\xEF\xBB", {{"\xEF\xBB", kNone}}},
      {TokenEncoding::utf8,
       "1 \xEF\xBB\xBF"
       "1300360",
       {{"1", kNone},
        {"\xEF\xBB\xBF"
         "1300360",
         kNone}}},
      // GBK's full-width digits mean nothing in UTF-8, and UTF-8's nothing in GBK.
      {TokenEncoding::utf8,
       "\xA3\xB1\xA3\xB3\xA3\xB0\xA3\xB0\xA3\xB3\xA3\xB6\xA3\xB0",
       {{"\xA3\xB1\xA3\xB3\xA3\xB0\xA3\xB0\xA3\xB3\xA3\xB6\xA3\xB0", kNone}}},
      {TokenEncoding::gbk,
       "\xE3\x80\x80"
       "1300360",
       {{"\xE3\x80\x80"
         "1300360",
         kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(whole(c.text, c.encoding), c.tokens);
    expectSameInPieces(c.text, c.encoding);
  }
}

TEST(SegmentTokens, TheSegmentOfOneToken) {
  EXPECT_EQ(segmentOfToken("1300000", TokenEncoding::utf8), 1300000u);
  EXPECT_EQ(segmentOfToken(utf8ToGbk("１９９９９９９"), TokenEncoding::gbk), 1999999u);
  for (const char* no : {"", "130000", "13000000", "1299999", "2000000", "130000a", "+300000"}) {
    EXPECT_EQ(segmentOfToken(no, TokenEncoding::utf8), kNone) << no;
    EXPECT_EQ(segmentOfToken(no, TokenEncoding::gbk), kNone) << no;
  }
  for (std::uint32_t s : {1300000u, 1380571u, 1999999u}) {
    EXPECT_EQ(segmentDigits(s), std::to_string(s));
    // The same view each time: it may be kept.
    EXPECT_EQ(segmentDigits(s).data(), segmentDigits(s).data());
  }
}

TEST(SegmentTokens, WhetherATextEndsInASeparator) {
  struct Case {
    TokenEncoding encoding;
    std::string text;
    bool space;
  } cases[] = {
      {TokenEncoding::gbk, "", false},
      {TokenEncoding::gbk, "1300360 ", true},
      {TokenEncoding::gbk, "1300360\r\n", true},
      {TokenEncoding::gbk, "1300360", false},
      {TokenEncoding::gbk, "\xB0\xA1\xA1\xA1", true},   // 啊, full-width space
      {TokenEncoding::gbk, "\xA1\xA1\xA1\xA2", false},  // full-width space, 、
      {TokenEncoding::gbk, "\xB0\xA1\xA1", false},      // 啊, a lone lead byte
      {TokenEncoding::utf8, "", false},
      {TokenEncoding::utf8, "1300360\t", true},
      {TokenEncoding::utf8, "1300360\u3000", true},
      {TokenEncoding::utf8, "1300360\u2029", true},
      {TokenEncoding::utf8, "1300360\xE3\x80", false},
      {TokenEncoding::utf8, " \x80\x80", false},
      {TokenEncoding::utf8, "１", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(endsInTokenSpace(c.text, c.encoding), c.space);
  }
}

}  // namespace
}  // namespace haoduan
