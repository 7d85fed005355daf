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

}  // namespace
}  // namespace haoduan
