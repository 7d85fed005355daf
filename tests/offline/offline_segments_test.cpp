#include "offline/offline_segments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "city_pins.h"
#include "directory_cities.h"
#include "offline/segment_data.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

std::vector<std::string> segmentsOf(const Text& text) {
  return splitText(text, " ");
}

// Kept first: the data is loaded on first use, and this is where several
// threads ask at once (run under ThreadSanitizer with the threaded label).
TEST(OfflineSegments, FirstUseFromManyThreadsGivesOneAnswer) {
  const Text province = gbk("浙江省");
  const Text city = gbk("杭州");
  std::vector<Text> results(8);
  std::vector<std::thread> threads;
  for (Text& result : results) {
    threads.emplace_back([&] { result = offlineSegments(province, city); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(results[0].empty());
  for (const Text& result : results) EXPECT_EQ(result, results[0]);
}

// The figures hold for one data month; the invariants in the other tests
// hold for every month.
TEST(OfflineSegments, EveryCityMatchesItsPinnedFigures) {
  const SegmentDataInfo info = segmentDataInfo();
  ASSERT_FALSE(info.imported) << "the suite needs the built-in data";
  if (info.year != test::kPinnedDataYear || info.month != test::kPinnedDataMonth) {
    GTEST_SKIP() << "pinned figures are for " << test::kPinnedDataYear << "-"
                 << test::kPinnedDataMonth << ": check the mapping with offline_coverage and "
                 << "re-pin city_pins.h with offline_coverage --pins";
  }
  const auto& cities = test::directoryCities();
  ASSERT_EQ(cities.size(), std::size(test::kCityPins));
  int covered = 0;
  for (std::size_t i = 0; i < cities.size(); ++i) {
    const test::CityPin& pin = test::kCityPins[i];
    SCOPED_TRACE(std::string(pin.heading) + " " + pin.name);
    ASSERT_EQ(cities[i].heading, gbk(pin.heading));
    ASSERT_EQ(cities[i].name, gbk(pin.name));
    const std::vector<std::string> segments =
        segmentsOf(offlineSegments(cities[i].heading, cities[i].name));
    EXPECT_EQ(static_cast<int>(segments.size()), pin.count);
    if (!segments.empty()) {
      ++covered;
      EXPECT_EQ(segments.front(), pin.first);
      EXPECT_EQ(segments.back(), pin.last);
    }
  }
  EXPECT_EQ(covered, 339);
  EXPECT_EQ(info.citiesCovered, 339);
  EXPECT_EQ(info.segmentCount, 517258u);
}

TEST(OfflineSegments, TextIsAscendingSevenDigitSegmentsEachFollowedByOneSpace) {
  for (const test::DirectoryCity& city : test::directoryCities()) {
    const Text text = offlineSegments(city.heading, city.name);
    if (text.empty()) continue;
    SCOPED_TRACE(gbkToUtf8(city.heading + city.name));
    ASSERT_EQ(text.size() % 8, 0u);
    int previous = 0;
    for (std::size_t at = 0; at < text.size(); at += 8) {
      for (std::size_t k = 0; k < 7; ++k)
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(text[at + k])));
      ASSERT_EQ(text[at + 7], ' ');
      const int segment = std::stoi(text.substr(at, 7));
      ASSERT_GT(segment, previous);
      ASSERT_GE(segment, 1300000);
      ASSERT_LE(segment, 1999999);
      previous = segment;
    }
  }
}

struct PlaceCase {
  const char* heading;
  const char* city;
  const char* segment;  // one the data files under another name
};

// The names the data writes differently: each segment goes to the city, and
// the city's text holds it.
TEST(OfflineSegments, DataNamesMapToDirectoryCities) {
  const std::vector<PlaceCase> cases = {
      {"内蒙古", "阿拉善盟", "1308714"},  // 阿拉善
      {"内蒙古", "兴安盟", "1303043"},    // 兴安
      {"内蒙古", "呼伦贝尔", "1344845"},  // 海拉尔, its seat
      {"湖南省", "湘西", "1303740"},      // 吉首
      {"新疆", "巴音郭楞", "1302962"},    // 巴州
      {"新疆", "巴音郭楞", "1459960"},    // 库尔勒
      {"新疆", "博尔塔拉", "1303134"},    // 博州
      {"新疆", "克孜勒苏", "1304047"},    // 克州
      {"西藏", "那曲地区", "1322896"},    // 那曲
      {"直辖市", "重庆", "1345240"},      // 万州
      {"直辖市", "重庆", "1345250"},      // 涪陵
      {"直辖市", "重庆", "1345220"},      // 黔江
      {"浙江省", "杭州", "1300360"},
      // A city the directory lacks is a city of its own in its province.
      {"福建省", "泉州", "1300480"},
      {"湖北省", "江汉", "1344827"},
  };
  const OfflineLocationIndex& index = offlineLocationIndex();
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.heading) + " " + c.city + " " + c.segment);
    const std::vector<std::string> segments =
        segmentsOf(offlineSegments(gbk(c.heading), gbk(c.city)));
    EXPECT_TRUE(std::binary_search(segments.begin(), segments.end(), c.segment));
    const OfflineLocation& where = index.locations()[static_cast<std::size_t>(
        index.locationOf(static_cast<std::uint32_t>(std::stoul(c.segment))))];
    EXPECT_EQ(where, (OfflineLocation{gbk(c.heading), gbk(c.city)}));
  }
}

TEST(OfflineSegments, EveryCityHasSegmentsOrAReason) {
  int reasons = 0;
  for (const test::DirectoryCity& city : test::directoryCities()) {
    SCOPED_TRACE(gbkToUtf8(city.heading + " " + city.name));
    const std::string gap = offlineCityGap(city.heading, city.name);
    EXPECT_EQ(offlineSegments(city.heading, city.name).empty(), !gap.empty());
    if (!gap.empty()) ++reasons;
  }
  EXPECT_EQ(reasons, 362 - 339);
  EXPECT_EQ(offlineCityGap(gbk("海南省"), gbk("儋州")),
            "号段数据把海南省的号码都记在海口和三亚名下");
  EXPECT_EQ(offlineCityGap(gbk("新疆"), gbk("乌苏市")),
            "号段数据没有单列乌苏市，它的号码记在塔城名下");
  EXPECT_NE(offlineCityGap(gbk("浙江省"), gbk("火星")).find("火星"), std::string::npos);
}

// "全部" from the data loses nothing: the directory's cities and the ones it
// lacks together hold every segment, each once.
TEST(OfflineSegments, ProvincesTogetherHoldEverySegmentOnce) {
  std::set<std::string> headings;
  for (const test::DirectoryCity& city : test::directoryCities()) headings.insert(city.heading);
  std::size_t total = 0;
  std::set<std::string> extras;
  for (const test::DirectoryCity& city : test::directoryCities()) {
    total += offlineSegments(city.heading, city.name).size() / 8;
  }
  for (const std::string& heading : headings) {
    for (const Text& extra : offlineExtraCities(heading)) {
      extras.insert(gbkToUtf8(heading + " " + extra));
      total += offlineSegments(heading, extra).size() / 8;
    }
  }
  EXPECT_EQ(total, segmentDataInfo().segmentCount);
  EXPECT_EQ(extras, (std::set<std::string>{"福建省 泉州", "河南省 许昌", "安徽省 马鞍山",
                                           "宁夏 中卫", "湖北省 江汉", "河北省 雄安"}));
}

TEST(OfflineSegments, UnknownOrPartialNamesGiveEmptyText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"火星省", "杭州"},      // unknown heading
      {"浙江省", "火星"},      // unknown city
      {"浙江省", ""},          // no city
      {"", "杭州"},            // no heading
      {"浙江省", "杭"},        // only the start of a name
      {"浙江省", "武汉"},      // a city of another province
      {"黑龙江省", "哈尔滨"},  // the data's province name is not a heading
      {"直辖市", "浙江省杭州"},
      {"浙江省", "巴州"},  // a data name under the wrong heading
  };
  for (const auto& [heading, city] : cases) {
    SCOPED_TRACE(heading + " " + city);
    EXPECT_TRUE(offlineSegments(gbk(heading), gbk(city)).empty());
  }
  EXPECT_EQ(offlineSegments("\xFF\xFF", "\x80"), "");
}

TEST(OfflineSegments, LabelNamesTheMonth) {
  EXPECT_EQ(segmentDataLabel(), "2025 年 2 月的号段数据");
}

}  // namespace
}  // namespace haoduan
