#include "lists/number_mask.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(NumberMask, EndingsFollowTheFreeDigits) {
  const struct {
    const char* pattern;
    size_t endings;
    std::uint16_t first, last;
  } cases[] = {
      {"???????????", 10000, 0, 9999},  {"139????8888", 1, 8888, 8888},
      {"139*****888", 10, 888, 9888},   {"1380571??00", 100, 0, 9900},
      {"???????1?3?", 100, 1030, 1939}, {"13800000000", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    NumberMask m;
    const Status read = NumberMask::parse(c.pattern, &m);
    ASSERT_TRUE(read.ok()) << read.reason();
    ASSERT_EQ(m.suffixes().size(), c.endings);
    EXPECT_EQ(m.suffixes().front(), c.first);
    EXPECT_EQ(m.suffixes().back(), c.last);
    EXPECT_TRUE(std::is_sorted(m.suffixes().begin(), m.suffixes().end()));
  }
}

TEST(NumberMask, SegmentsFitTheFirstSevenCharacters) {
  NumberMask m;
  ASSERT_TRUE(NumberMask::parse("13?05?1????", &m).ok());
  EXPECT_TRUE(m.matchesSegment(1380571));
  EXPECT_TRUE(m.matchesSegment(1300501));
  EXPECT_FALSE(m.matchesSegment(1380572));
  EXPECT_FALSE(m.matchesSegment(1480571));
  EXPECT_FALSE(m.matchesSegment(11380571));  // eight digits
  EXPECT_FALSE(m.all());
  EXPECT_TRUE(NumberMask().all());
  EXPECT_TRUE(NumberMask().matchesSegment(1999999));
  EXPECT_EQ(NumberMask().suffixes().size(), 10000u);
}

TEST(NumberMask, BadPatternsSayWhy) {
  const struct {
    const char* pattern;
    const char* reason;
  } cases[] = {
      {"", "号码模板应有 11 个字符（数字或 ?），现在有 0 个"},
      {"139????888", "号码模板应有 11 个字符（数字或 ?），现在有 10 个"},
      {"139????88888", "号码模板应有 11 个字符（数字或 ?），现在有 12 个"},
      {"139xxxx8888", "号码模板里只能有数字和 ? 或 *，不能有“x”"},
      {"139？？？？8888", "号码模板里只能有数字和 ? 或 *，不能有“？”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    NumberMask m;
    const Status read = NumberMask::parse(gbk(c.pattern), &m);
    EXPECT_EQ(read.kind(), Status::Kind::invalidArgument);
    EXPECT_EQ(read.reason(), c.reason);
    EXPECT_TRUE(m.all());  // untouched
  }
}

}  // namespace
}  // namespace haoduan
