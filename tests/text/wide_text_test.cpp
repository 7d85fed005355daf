// The UTF-16 conversions that the Windows window, files and command line use.
#include "text/wide_text.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(WideText, GbkAndUtf16BothWays) {
  EXPECT_EQ(gbkToWide(gbk("全部,")), L"\u5168\u90E8,");
  EXPECT_EQ(wideToGbk(L"\u5168\u90E8,"), "\xC8\xAB\xB2\xBF\x2C");
  EXPECT_EQ(gbkToWide(""), L"");
  EXPECT_EQ(wideToGbk(L""), "");
  EXPECT_EQ(gbkToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
  // Bad GBK: one "?" per bad byte or unmappable pair, as gbkToUtf8 gives.
  EXPECT_EQ(gbkToWide("a\x81"), L"a?");
  EXPECT_EQ(gbkToWide("\xFF\xC8\xAB"), L"?\u5168");
}

TEST(WideText, CharactersGbkLacksBecomeOneQuestionMark) {
  EXPECT_EQ(wideToGbk(L"a\xD83D\xDE00"
                      L"b"),
            "a?b");  // a pair: one character
  EXPECT_EQ(wideToGbk(L"a\xD83D"
                      L"b\xDE00"),
            "a?b?");                                          // lone halves
  EXPECT_EQ(wideToGbk(L"\u00DF\u0150\u5168"), "??\xC8\xAB");  // ß Ő without look-alikes
}

TEST(WideText, Utf8AndUtf16BothWays) {
  EXPECT_EQ(utf8ToWide("号段 \xF0\x9F\x98\x80"), L"\u53F7\u6BB5 \xD83D\xDE00");
  EXPECT_EQ(wideToUtf8(L"\u53F7\u6BB5 \xD83D\xDE00"), "号段 \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToWide("a\xC0\xAF"), L"a\xFFFD\xFFFD");
  EXPECT_EQ(utf8ToWide("a\xE0\x80\x80"), L"a\xFFFD");
}

TEST(WideText, LongTextCrossesEveryPiece) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "\xBA\xC5";  // 号
  const std::wstring wide = gbkToWide(big + "x");
  ASSERT_EQ(wide.size(), 100001u);
  EXPECT_EQ(wide.back(), L'x');
  EXPECT_EQ(wideToGbk(wide), big + "x");
}

// One meaning per failure, whichever way the file was opened: a file another
// program holds is "held", never "no permission" when writing.
TEST(Win32Errors, OneMeaningInBothDirections) {
  const struct {
    unsigned long error;
    int expected;
  } cases[] = {{ERROR_SHARING_VIOLATION, EBUSY},
               {ERROR_LOCK_VIOLATION, EBUSY},
               {ERROR_ACCESS_DENIED, EACCES},
               {ERROR_FILE_NOT_FOUND, ENOENT},
               {ERROR_PATH_NOT_FOUND, ENOENT},
               {ERROR_DISK_FULL, ENOSPC},
               {ERROR_INVALID_NAME, EINVAL},
               {ERROR_GEN_FAILURE, EIO},
               // A pipe's reader gone, as Windows and wine say it.
               {ERROR_NO_DATA, EPIPE},
               {ERROR_BROKEN_PIPE, EPIPE},
               {ERROR_PIPE_NOT_CONNECTED, EPIPE}};
  for (const auto& c : cases) EXPECT_EQ(errnoOfWin32Error(c.error), c.expected) << c.error;
}

}  // namespace
}  // namespace haoduan
