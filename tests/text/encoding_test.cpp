#include "text/encoding.h"

#include <gtest/gtest.h>

namespace haoduan {
namespace {

TEST(Encoding, Utf8ToGbkExactAndNeverFails) {
  EXPECT_EQ(utf8ToGbk("\xE5\x8F\xB7\xE6\xAE\xB5"), "\xBA\xC5\xB6\xCE");  // 号段
  EXPECT_EQ(gbk("全部,"), "\xC8\xAB\xB2\xBF\x2C");
  EXPECT_EQ(utf8ToGbk(""), "");
  EXPECT_EQ(utf8ToGbk("abc"), "abc");
  EXPECT_EQ(utf8ToGbk("a\xFF"
                      "b"),
            "a?b");                          // malformed byte
  EXPECT_EQ(utf8ToGbk("a\xE5\x8F"), "a??");  // cut sequence at the end
  EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80"
                      "b"),
            "a?b");  // emoji: not in GBK, one "?"
  EXPECT_EQ(utf8ToGbk(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Encoding, GbkToUtf8RoundTripAndBadBytes) {
  const std::string utf8 = "浙江省_杭州.txt";
  EXPECT_EQ(gbkToUtf8(gbk(utf8)), utf8);
  EXPECT_EQ(gbkToUtf8("a\xB0"), "a?");
  EXPECT_EQ(gbkToUtf8("\xFF"
                      "a"),
            "?a");
}

// Each backend (iconv, the Windows code-page functions) must replace exactly
// the same bytes, so both platforms turn every input into the same text.
TEST(Encoding, BadSequencesBecomeOneQuestionMarkEach) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string gbk;
  };
  const Case toGbk[] = {
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       "a??b"},
      {"overlong three-byte",
       "a\xE0\x80\x80"
       "b",
       "a?b"},
      {"surrogate half",
       "a\xED\xA0\x80"
       "b",
       "a?b"},
      {"above U+10FFFF",
       "a\xF4\x90\x80\x80"
       "b",
       "a?b"},
      {"lone continuation",
       "\x80"
       "a",
       "?a"},
      {"not in GBK, no look-alike", "\xC3\x9F\xC4\x80\xC5\x90", "???"},  // ß Ā Ő
      {"euro and dashes", "€·—～①", "\x80\xA1\xA4\xA1\xAA\xA1\xAB\xA2\xD9"},
      {"first GBK extension", "丂", "\x81\x40"},
  };
  for (const Case& c : toGbk) EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.what;

  const Case toUtf8[] = {
      {"lone lead at the end", "a?", "a\x81"},
      {"lead before a bad trail",
       "?\x7F"
       "a",
       "\x81\x7F"
       "a"},
      {"0xFF", "?a",
       "\xFF"
       "a"},
      {"0x80 is the euro sign", "€", "\x80"},
      {"NUL carried",
       std::string("\0"
                   "a",
                   2),
       std::string("\0"
                   "a",
                   2)},
  };
  for (const Case& c : toUtf8) EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.what;
}

TEST(Encoding, LongInputGrowsOutput) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "号";
  EXPECT_EQ(utf8ToGbk(big).size(), 40000u);
}

}  // namespace
}  // namespace haoduan
