#include "lists/segment_filter.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace haoduan {
namespace {

// 1300360 unicom, 1330571 telecom, 1350571 mobile, 1920571 broadnet, and a
// member that is no segment at all.
const SegmentList kList = {"1300360", "1350571", "1330571", "1300360",
                           "1920571", "1350571", "junk",    "1350572"};

SegmentFilter byCarriers(std::initializer_list<Carrier> carriers) {
  SegmentFilter f;
  for (Carrier c : carriers) f.carriers.add(c);
  return f;
}

TEST(SegmentFilter, EachConditionAndTheirCombination) {
  SegmentFilter prefixes;
  prefixes.prefixes = {"135", "1920"};
  SegmentFilter unique;
  unique.unique = true;
  SegmentFilter all = byCarriers({Carrier::mobile, Carrier::unicom});
  all.prefixes = {"1300", "1350571"};
  all.unique = true;

  const struct {
    const char* name;
    SegmentFilter filter;
    SegmentList kept;
    FilterCounts counts;
  } cases[] = {
      {"none", SegmentFilter(), kList, {8, 0, 0, 0}},
      {"carrier", byCarriers({Carrier::mobile}), {"1350571", "1350571", "1350572"}, {3, 5, 0, 0}},
      {"carriers",
       byCarriers({Carrier::telecom, Carrier::broadnet}),
       {"1330571", "1920571"},
       {2, 6, 0, 0}},
      {"prefix", prefixes, {"1350571", "1920571", "1350571", "1350572"}, {4, 0, 4, 0}},
      {"unique",
       unique,
       {"1300360", "1350571", "1330571", "1920571", "junk", "1350572"},
       {6, 0, 0, 2}},
      // Carrier first, then prefix, then repeats among what is left.
      {"all", all, {"1300360", "1350571"}, {2, 3, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterCounts counts;
    EXPECT_EQ(filterSegments(kList, c.filter, &counts), c.kept);
    EXPECT_EQ(counts.kept, c.counts.kept);
    EXPECT_EQ(counts.otherCarrier, c.counts.otherCarrier);
    EXPECT_EQ(counts.otherPrefix, c.counts.otherPrefix);
    EXPECT_EQ(counts.repeated, c.counts.repeated);
    EXPECT_EQ(counts.kept + counts.otherCarrier + counts.otherPrefix + counts.repeated,
              static_cast<std::int64_t>(kList.size()));
  }
}

// A sieve carries what it has seen from one list to the next.
TEST(SegmentFilter, SieveRemembersAcrossLists) {
  SegmentFilter f;
  f.unique = true;
  SegmentSieve sieve(f);
  EXPECT_TRUE(sieve.keep("1300360"));
  EXPECT_TRUE(sieve.keep("1300361"));
  EXPECT_FALSE(sieve.keep("1300360"));
  EXPECT_EQ(sieve.counts().kept, 2);
  EXPECT_EQ(sieve.counts().repeated, 1);
}

TEST(SegmentFilter, PrefixLists) {
  std::vector<std::string> got;
  ASSERT_TRUE(parsePrefixList(gbk("139, 1380571，188、150"), &got).ok());
  EXPECT_EQ(got, (std::vector<std::string>{"139", "1380571", "188", "150"}));

  const struct {
    const char* list;
    const char* reason;
  } bad[] = {
      {"", "号段前缀列表是空的"},
      {" ,", "号段前缀列表是空的"},
      {"13", "号段前缀“13”不对：应为 3 到 7 位数字"},
      {"139,13800000", "号段前缀“13800000”不对：应为 3 到 7 位数字"},
      {"13x", "号段前缀“13x”不对：应为 3 到 7 位数字"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.list);
    const Status read = parsePrefixList(gbk(c.list), &got);
    EXPECT_EQ(read.kind(), Status::Kind::invalidArgument);
    EXPECT_EQ(read.reason(), c.reason);
  }
}

}  // namespace
}  // namespace haoduan
