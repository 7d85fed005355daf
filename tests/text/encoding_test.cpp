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

TEST(Encoding, LongInputGrowsOutput) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "号";
  EXPECT_EQ(utf8ToGbk(big).size(), 40000u);
}

}  // namespace
}  // namespace haoduan
