#include "lists/carrier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(Carrier, ByLeadingDigits) {
  const struct {
    const char* digits;
    Carrier carrier;
  } cases[] = {
      // One of each carrier, as segment and as whole number.
      {"1300360", Carrier::unicom},
      {"13912345678", Carrier::mobile},
      {"1330571", Carrier::telecom},
      {"1920571", Carrier::broadnet},
      // The 15 entry covers what 153, 155 and 156 do not.
      {"1500000", Carrier::mobile},
      {"1530000", Carrier::telecom},
      {"1550000", Carrier::unicom},
      {"1590000", Carrier::mobile},
      // Prefixes the data lacks, from our own table.
      {"1410000", Carrier::telecom},
      {"1440000", Carrier::mobile},
      {"1460000", Carrier::unicom},
      {"1480000", Carrier::mobile},
      {"1490000", Carrier::telecom},
      {"1620000", Carrier::telecom},
      {"1650000", Carrier::mobile},
      {"1349000", Carrier::satellite},
      // Nobody's: unallocated, too short to decide, not a mobile number.
      {"1420000", Carrier::unknown},
      {"1430000", Carrier::unknown},
      {"1000000", Carrier::unknown},
      {"1940000", Carrier::unknown},
      {"134", Carrier::unknown},
      {"13", Carrier::unknown},
      {"", Carrier::unknown},
      {"13a0000", Carrier::unknown},
      // Short prefixes that decide on their own.
      {"130", Carrier::unicom},
      {"1349", Carrier::satellite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(carrierOf(c.digits), c.carrier);
  }
}

TEST(Carrier, LongestPrefixWithin134And170) {
  for (int d = 0; d <= 8; ++d) {
    EXPECT_EQ(carrierOf("134" + std::to_string(d) + "571"), Carrier::mobile) << d;
  }
  EXPECT_EQ(carrierOf("1349571"), Carrier::satellite);
  const Carrier c170[10] = {Carrier::telecom, Carrier::telecom, Carrier::telecom, Carrier::mobile,
                            Carrier::unicom,  Carrier::mobile,  Carrier::mobile,  Carrier::unicom,
                            Carrier::unicom,  Carrier::unicom};
  for (int d = 0; d <= 9; ++d) {
    EXPECT_EQ(carrierOf("170" + std::to_string(d) + "000"), c170[d]) << d;
  }
  // 171 is one entry of its own, not a 170x.
  EXPECT_EQ(carrierOf("1710000"), Carrier::unicom);
}

// Every row of the data file, read here independently of the build's
// generator, must reach the table: its prefix padded to a segment gives its
// carrier.
TEST(Carrier, EveryRowOfTheDataFileIsCompiledIn) {
  std::ifstream in(HAODUAN_CARRIER_TSV);
  ASSERT_TRUE(in) << HAODUAN_CARRIER_TSV;
  std::string line;
  int rows = 0;
  const std::string names[] = {"", "中国移动", "中国联通", "中国电信", "中国广电"};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line == "prefix\tcarrier") continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string segment = line.substr(0, tab);
    segment.resize(7, '0');
    const Carrier c = carrierOf(segment);
    ASSERT_NE(c, Carrier::unknown) << line;
    EXPECT_EQ(names[static_cast<int>(c)], line.substr(tab + 1)) << line;
    EXPECT_EQ(carrierOfSegment(static_cast<std::uint32_t>(std::stoul(segment))), c) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 63);
}

TEST(Carrier, SegmentValueAgreesWithDigits) {
  for (std::uint32_t s = 1000000; s <= 1999999; s += 997) {
    EXPECT_EQ(carrierOfSegment(s), carrierOf(std::to_string(s))) << s;
  }
  EXPECT_EQ(carrierOfSegment(123), Carrier::unknown);
  EXPECT_EQ(carrierOfSegment(10000000), Carrier::unknown);
}

TEST(Carrier, Names) {
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::mobile)), "中国移动");
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::unicom)), "中国联通");
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::telecom)), "中国电信");
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::broadnet)), "中国广电");
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::satellite)), "卫星通信");
  EXPECT_EQ(gbkToUtf8(carrierName(Carrier::unknown)), "未知");
}

CarrierSet setOf(std::initializer_list<Carrier> carriers) {
  CarrierSet s;
  for (Carrier c : carriers) s.add(c);
  return s;
}

TEST(Carrier, ListsUsersType) {
  const struct {
    const char* list;
    CarrierSet set;
  } cases[] = {
      {"移动", setOf({Carrier::mobile})},
      {"中国联通", setOf({Carrier::unicom})},
      {"电信,广电", setOf({Carrier::telecom, Carrier::broadnet})},
      {"CMCC，cucc、Ctcc", setOf({Carrier::mobile, Carrier::unicom, Carrier::telecom})},
      {" cbn , 中国广电 ,", setOf({Carrier::broadnet})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    CarrierSet got;
    Text reason;
    ASSERT_TRUE(parseCarrierList(gbk(c.list), &got, &reason)) << gbkToUtf8(reason);
    EXPECT_EQ(got, c.set);
  }
}

TEST(Carrier, BadListsSayWhy) {
  const struct {
    const char* list;
    const char* reasonHas;
  } cases[] = {
      {"", "空"},
      {" , ，", "空"},
      {"移动,铁通", "“铁通”"},
      {"china mobile", "“china mobile”"},
      {"卫星通信", "“卫星通信”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    CarrierSet got = setOf({Carrier::mobile});
    Text reason;
    EXPECT_FALSE(parseCarrierList(gbk(c.list), &got, &reason));
    EXPECT_NE(gbkToUtf8(reason).find(c.reasonHas), std::string::npos) << gbkToUtf8(reason);
    EXPECT_EQ(got, setOf({Carrier::mobile}));  // untouched
  }
}

}  // namespace
}  // namespace haoduan
