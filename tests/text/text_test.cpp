#include "text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "text/encoding.h"

namespace haoduan {
namespace {

const Text kZhongA =
    "\xD6\xD0"
    "a";  // 中a

TEST(TextCut, LeftRightClampAndCutInsideCharacters) {
  struct Case {
    Text got, want;
  } cases[] = {
      {leftText("abc", 5), "abc"},
      {leftText("abc", 0), ""},
      {leftText("abc", -1), ""},
      {leftText("", 3), ""},
      {rightText("abc", 2), "bc"},
      {rightText("abc", 9), "abc"},
      {rightText("abc", -2), ""},
      {leftText(kZhongA, 1), "\xD6"},
      {rightText(kZhongA, 2),
       "\xD0"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(textLength(kZhongA), 3);
}

TEST(TextFind, ForwardPositionsAndStarts) {
  struct Case {
    Text text, sub;
    int start;
    bool ignoreCase;
    int want;
  } cases[] = {
      {"abcabc", "bc", 1, false, 2},
      {"abcabc", "bc", 3, false, 5},
      {"abcabc", "bc", 0, false, 2},
      {"abcabc", "bc", -5, false, 2},
      {"abcabc", "bc", 7, false, -1},
      {"", "a", 1, false, -1},
      {"abc", "", 1, false, 1},
      {"abc", "", 3, false, 1},
      {"abc", "", 4, false, -1},
      {"", "", 1, false, -1},
      {kZhongA,
       "\xD0"
       "a",
       1, false, -1},  // never starts on a second byte
      {kZhongA, "a", 1, false, 3},
      {"Host: x", "host:", 1, true, 1},
      {"Host: x", "host:", 1, false, -1},
      {"abc", "abcd", 1, false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findText(c.text, c.sub, c.start, c.ignoreCase), c.want)
        << c.text << " / " << c.sub << " @" << c.start;
  }
}

TEST(TextFind, ReverseLastWhollyBeforeStart) {
  EXPECT_EQ(findTextReverse("a.b.c", "."), 4);
  EXPECT_EQ(findTextReverse("a.b.c", ".", 4), 2);
  EXPECT_EQ(findTextReverse("a.b.c", ".", 1), -1);
  EXPECT_EQ(findTextReverse("a.b.c", ".", 100), 4);
  EXPECT_EQ(findTextReverse("aXa", "x", kWholeText, true), 2);
  EXPECT_EQ(findTextReverse("abab", "ab", 4), 1);  // the second "ab" reaches past the stretch
  EXPECT_EQ(findTextReverse("abc", ""), 1);
  EXPECT_EQ(findTextReverse("", ""), -1);
  EXPECT_EQ(findTextReverse(kZhongA + kZhongA,
                            "\xD0"
                            "a"),
            -1);
}

TEST(TextReplace, OccurrencesLeftToRightWithoutOverlap) {
  EXPECT_EQ(replaceText("aaa", "aa", "b", true), "ba");
  EXPECT_EQ(replaceText("x", "", "y", true), "x");
  EXPECT_EQ(replaceText("", "a", "y", true), "");
  EXPECT_EQ(replaceText("Set-cookie: a", "set-cookie:", "", false), " a");
  EXPECT_EQ(replaceText("Set-cookie: a", "set-cookie:", "", true), "Set-cookie: a");
  EXPECT_EQ(replaceText("&1&2", "&", "&&", true), "&&1&&2");  // inserted text not searched again
  EXPECT_EQ(replaceText("abab", "b", "x", 3, kAllOccurrences, true), "abax");
  EXPECT_EQ(replaceText("abab", "b", "x", 1, 1, true), "axab");
  EXPECT_EQ(replaceText("abab", "b", "x", 1, 0, true), "abab");
  EXPECT_EQ(replaceText("abab", "b", "x", 5, kAllOccurrences, true), "abab");
  EXPECT_EQ(replaceText(kZhongA,
                        "\xD0"
                        "a",
                        "!", true),
            kZhongA);
}

TEST(TextSplit, MembersBetweenSeparators) {
  struct Case {
    Text text, sep;
    TextList want;
  } cases[] = {
      {"1390001 1390002 ", " ", {"1390001", "1390002"}},
      {"", " ", {}},
      {"a\r\nb", "\r\n", {"a", "b"}},
      {"a b ", " ", {"a", "b"}},
      {" a  b", " ", {"", "a", "", "b"}},
      {"a", " ", {"a"}},
      {"a b", "", {"a b"}},
      {" ", " ", {""}},
      {"a\nb c", " ", {"a\nb", "c"}},
      {"\xB0\x20"
       "x",
       " ",
       {"\xB0\x20"
        "x"}},  // 0x20 as a second byte is no separator
  };
  for (const auto& c : cases) EXPECT_EQ(splitText(c.text, c.sep), c.want) << c.text;
}

TEST(TextTrimAndCase, SpacesAndAsciiOnly) {
  const Text fw = "\xA1\xA1";  // full-width space
  EXPECT_EQ(trimText(" \t a \t "), "\t a \t");
  EXPECT_EQ(trimText(fw + " x" + fw + fw), "x");
  EXPECT_EQ(trimText("   "), "");
  EXPECT_EQ(trimText(fw), "");
  EXPECT_EQ(trimText("\xB0\xA1"), "\xB0\xA1");  // trail byte A1 is not half a space
  EXPECT_EQ(trimText("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
  EXPECT_EQ(toLower("HTTP://A.B/\xC1\x41Z"), "http://a.b/\xC1\x41z");
  EXPECT_EQ(toLower(""), "");
}

TEST(TextNumbers, ConversionsBothWays) {
  EXPECT_EQ(textToInt(gbk("８０８０")), 8080);
  EXPECT_EQ(textToInt(gbk("－１２")), -12);
  EXPECT_EQ(textToInt(" 80abc"), 80);
  EXPECT_EQ(textToInt("abc"), 0);
  EXPECT_EQ(textToInt(""), 0);
  EXPECT_EQ(textToInt("+7"), 7);
  EXPECT_EQ(textToInt("99999999999"), 2147483647);
  EXPECT_EQ(numberToText(3.52e7), "35200000");
  EXPECT_EQ(numberToText(3.52e9), "3520000000");
  EXPECT_EQ(numberToText(0), "0");
  EXPECT_EQ(numberToText(0.5), "0.5");
  EXPECT_EQ(truncateToInt(2.9), 2);
  EXPECT_EQ(truncateToInt(-2.9), -2);
}

TEST(TextBytes, JoinCompareAndNulCut) {
  EXPECT_EQ(joinTexts("a", "", "bc"), "abc");
  EXPECT_EQ(joinTexts("", ""), "");
  EXPECT_EQ(joinBytes({std::string_view("a\0b", 3), "c"}), std::string("a\0bc", 4));
  EXPECT_EQ(compareTexts("", ""), 0);
  EXPECT_LT(compareTexts("ab", "abc"), 0);
  EXPECT_GT(compareTexts("\xB0", "a"), 0);  // unsigned bytes
  EXPECT_EQ(bytesToText(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(bytesToText(""), "");
}

TEST(TextPieces, MarkersAndSeparators) {
  const Text item = gbk("杭州,hangzhou");
  EXPECT_EQ(textRightOfLast(item, ","), "hangzhou");
  EXPECT_EQ(textRightOfLast(gbk("全部,"), ","), "");
  EXPECT_EQ(textRightOfLast("abc", ","), "");
  EXPECT_EQ(textRightOfLast("a,b,c", ","), "c");
  EXPECT_EQ(textLeftOfFirst(item, ","), gbk("杭州"));
  EXPECT_EQ(textLeftOfFirst(",x", ","), "");
  EXPECT_EQ(textLeftOfFirst("x", ","), "");
  EXPECT_EQ(textBetween("GET / User-Agent: x\r\nHost", "User-Agent:", "\r\n"), " x");
  EXPECT_EQ(textBetween("User-Agent: x", "User-Agent:", "\r\n"), "");
  EXPECT_EQ(textBetween("ab", "x", "b"), "");
  EXPECT_EQ(textBetween("<a>", "<", ">"), "a");
  EXPECT_EQ(textBetween("<>", "<", ">"), "");
  EXPECT_EQ(textBetween("a\"b\"c", gbk("#引号"), gbk("#引号")), "b");
  EXPECT_EQ(textAfterColon("Name: value"), "value");
  EXPECT_EQ(textAfterColon("Name:"), "");
  EXPECT_EQ(textAfterColon("a:b:c"), "b:c");
  EXPECT_EQ(textAfterColon("abc"), "");
}

TEST(TextRunDirectory, FolderOfTheProgramWithoutTrailingSeparator) {
  const Text dir = getRunDirectory();
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(pathSeparator() == "/" || pathSeparator() == "\\");
  EXPECT_NE(dir.back(), pathSeparator().back());
  // The folder holds this very test program.
  const std::string utf8 = gbkToUtf8(dir + pathSeparator() + "test_text");
  const std::filesystem::path program(std::u8string(utf8.begin(), utf8.end()));
  std::filesystem::path withSuffix = program;
  withSuffix += ".exe";
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::exists(program, ec) || std::filesystem::exists(withSuffix, ec))
      << utf8;
}

}  // namespace
}  // namespace haoduan
