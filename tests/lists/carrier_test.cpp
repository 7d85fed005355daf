#include "lists/carrier.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// A segment the data holds has its own carrier, whatever its prefix says:
// the virtual operators' segments inside 162, 167, 170 and 171 included.
TEST(Carrier, SegmentsOfTheDataHaveTheirOwnCarrier) {
  const struct {
    const char* digits;
    Carrier carrier;
  } cases[] = {
      {"1300360", Carrier::unicom},
      {"13912345678", Carrier::mobile},
      {"1330571", Carrier::telecom},
      {"1920571", Carrier::broadnet},
      {"19205711234", Carrier::broadnet},
      {"1621024", Carrier::mobileVirtual},
      {"16710071234", Carrier::unicomVirtual},
      {"1703000", Carrier::telecomVirtual},
      {"1704000", Carrier::unicomVirtual},
      {"1710000", Carrier::unicom},
      {"1349000", Carrier::telecomVirtual},
      {"1650000", Carrier::mobile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(carrierOf(c.digits), c.carrier);
  }
}

// Outside the data, and for anything shorter than a segment, the leading
// digits decide.
TEST(Carrier, PrefixTableDecidesOutsideTheData) {
  const struct {
    const char* digits;
    Carrier carrier;
  } cases[] = {
      // Segments the data lacks.
      {"1410050", Carrier::telecom},
      {"1440114", Carrier::mobile},
      {"1465760", Carrier::unicom},
      {"1490000", Carrier::telecom},
      {"1620000", Carrier::telecom},
      {"1651111", Carrier::mobile},
      {"1990000", Carrier::telecom},
      {"1430000", Carrier::unknown},
      {"1000000", Carrier::unknown},
      // A segment the data calls 未知.
      {"1674931", Carrier::unicom},
      // Prefixes.
      {"130", Carrier::unicom},
      {"1349", Carrier::satellite},
      {"134", Carrier::unknown},
      {"13", Carrier::unknown},
      {"", Carrier::unknown},
      {"13a0000", Carrier::unknown},
  };
  const OfflineLocationIndex& data = offlineLocationIndex();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    const std::string digits = c.digits;
    if (digits.size() == 7 && digits != "1674931" && digits != "13a0000") {
      ASSERT_FALSE(data.contains(static_cast<std::uint32_t>(std::stoul(digits))));
    }
    EXPECT_EQ(carrierOf(c.digits), c.carrier);
  }
}

// Every row of the data file, read here independently of the build's
// generator, must reach the table: its prefix gives its carrier.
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
    // The prefix alone: a whole segment would be answered by the data.
    const Carrier c = carrierOf(line.substr(0, tab));
    ASSERT_NE(c, Carrier::unknown) << line;
    EXPECT_EQ(names[static_cast<int>(c)], line.substr(tab + 1)) << line;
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

// What a listing shows for a carrier can be typed back to choose it, and a
// virtual operator's name chooses none of the carrier's own segments.
TEST(Carrier, ShownNamesReadBackAsTheirCarrier) {
  for (int i = 0; i < kCarrierCount; ++i) {
    const Carrier c = static_cast<Carrier>(i);
    SCOPED_TRACE(gbkToUtf8(carrierName(c)));
    CarrierSet got;
    const Status read = parseCarrierList(carrierName(c), &got);
    const bool chosen = read.ok();
    // 未知 and 卫星通信 are shown but are not choices.
    if (c == Carrier::unknown || c == Carrier::satellite) {
      EXPECT_FALSE(chosen);
      continue;
    }
    ASSERT_TRUE(chosen) << read.reason();
    CarrierSet want;
    want.add(c);
    EXPECT_EQ(got, want);
    EXPECT_NE(gbkToUtf8(carrierName(c)).find(isVirtualCarrier(c) ? "虚拟" : "中国"),
              std::string::npos);
  }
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
      {"虚拟", setOf({Carrier::mobileVirtual, Carrier::unicomVirtual, Carrier::telecomVirtual,
                      Carrier::broadnetVirtual})},
      {"移动,移动虚拟", setOf({Carrier::mobile, Carrier::mobileVirtual})},
      {"联通虚拟、电信虚拟", setOf({Carrier::unicomVirtual, Carrier::telecomVirtual})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    CarrierSet got;
    const Status read = parseCarrierList(gbk(c.list), &got);
    ASSERT_TRUE(read.ok()) << read.reason();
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
    const Status read = parseCarrierList(gbk(c.list), &got);
    EXPECT_EQ(read.kind(), Status::Kind::invalidArgument);
    EXPECT_NE(read.reason().find(c.reasonHas), std::string::npos) << read.reason();
    EXPECT_EQ(got, setOf({Carrier::mobile}));  // untouched
  }
}

}  // namespace
}  // namespace haoduan
