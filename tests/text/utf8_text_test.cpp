#include "text/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace haoduan {
namespace {

// Columns and cuts of the texts the command line measures.
TEST(Utf8Text, WidthOfEachKindOfCharacter) {
  const struct {
    std::string text;
    int width;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"浙江省_杭州", 11},
      {"（剩余）", 8},          // full-width punctuation is wide
      {"…", 1},                 // the ellipsis is not
      {"é", 1},                 // two-byte letters are narrow
      {"\xF0\xA0\x80\x80", 2},  // U+20000, a supplementary ideograph
      {"\xF0\x9F\x98\x80", 1},  // an emoji outside the wide blocks
      {"a\xE6\x9D", 3},         // a character cut short: each byte one column
      {"\x80\xFF", 2},          // bytes no character starts with
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(displayWidth(c.text), c.width);
  }
}

TEST(Utf8Text, CutsFallBetweenCharacters) {
  const std::string s = "杭州hz";  // 3 + 3 + 1 + 1 bytes, 2 + 2 + 1 + 1 columns
  EXPECT_EQ(utf8PrefixBytes(s, 0), 0u);
  EXPECT_EQ(utf8PrefixBytes(s, 1), 3u);
  EXPECT_EQ(utf8PrefixBytes(s, 3), 7u);
  EXPECT_EQ(utf8PrefixBytes(s, 99), s.size());
  for (const auto& [columns, bytes] :
       {std::pair{-1, 0u}, {0, 0u}, {1, 0u}, {2, 3u}, {3, 3u}, {5, 7u}, {6, 8u}, {99, 8u}}) {
    EXPECT_EQ(bytesWithinWidth(s, columns), bytes) << columns;
  }
}

// A buffer that ends inside a character holds it back until the rest arrives.
TEST(Utf8Text, WholeBytesLeaveOutACharacterCutAtTheEnd) {
  const std::string han = "汉";  // E6 B1 89
  const std::string four = "\xF0\xA0\x80\x80";
  const struct {
    std::string text;
    size_t whole;
  } cases[] = {
      {"", 0},
      {"ab", 2},
      {"a" + han, 4},
      {"a" + han.substr(0, 1), 1},
      {"a" + han.substr(0, 2), 1},
      {four, 4},
      {"a" + four.substr(0, 3), 1},
      {"a\x80", 2},  // a stray continuation byte waits for nothing
  };
  for (const auto& c : cases) EXPECT_EQ(utf8WholeBytes(c.text), c.whole) << c.text.size();
}

// What a message shows of a text it was given: never a control character,
// never bytes that are not UTF-8, never more than `most` characters.
TEST(Utf8Text, ShortenedForMessage) {
  const struct {
    std::string text;
    size_t most;
    std::string shown;
  } cases[] = {
      {"abc", 40, "abc"},
      {"", 40, ""},
      {"x\x1b[31mRED\n\x7f", 40, "x?[31mRED??"},
      {"汉字汉字", 2, "汉字…（共 12 字节）"},
      {std::string(50, 'a'), 40, std::string(40, 'a') + "…（共 50 字节）"},
      {"\xC4\xE3", 40, "（不是 UTF-8 的文字，共 2 字节）"},      // GBK 你
      {"\xC0\x80", 40, "（不是 UTF-8 的文字，共 2 字节）"},      // overlong
      {"\xED\xA0\x80", 40, "（不是 UTF-8 的文字，共 3 字节）"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(shortenedForMessage(c.text, c.most), c.shown) << c.text;
  EXPECT_TRUE(isStrictUtf8("汉\xF0\xA0\x80\x80"));
  EXPECT_FALSE(isStrictUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isStrictUtf8("a\xE6\xB1"));         // cut short
}

}  // namespace
}  // namespace haoduan
