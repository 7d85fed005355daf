#include "offline/offline_segments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "city_pins.h"
#include "directory_cities.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// The segments of a text such as "1300571 1300572 ".
std::vector<std::string> segmentsOf(const Text& text) {
  return splitText(text, " ");
}

// Kept first: the index is built on first use, and this is where several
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

// The figures hold for one data release; the invariants in the other tests
// hold for every release.
TEST(OfflineSegments, EveryCityMatchesItsPinnedFigures) {
  if (offlineDataVersion() != test::kPinnedDataVersion) {
    GTEST_SKIP() << "pinned figures are for libphonenumber " << test::kPinnedDataVersion
                 << ", the data here is " << offlineDataVersion()
                 << ": check the mapping with offline_coverage and re-pin city_pins.h with "
                    "offline_coverage --pins";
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
  EXPECT_EQ(covered, 336);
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
  std::vector<const char*> places;  // what the data calls the city
};

// How headings and names meet the data's places: province parts, the
// municipalities, the city-level endings and the alias table.
TEST(OfflineSegments, CitiesMapToTheDataPlaces) {
  const std::vector<PlaceCase> cases = {
      {"浙江省", "杭州", {"浙江省杭州市"}},
      {"直辖市", "北京", {"北京市"}},
      // A few entries read "天津" without 市; both are the municipality.
      {"直辖市", "天津", {"天津", "天津市"}},
      {"黑龙江", "哈尔滨", {"黑龙江省哈尔滨市"}},
      {"黑龙江", "大兴安岭", {"黑龙江省大兴安岭地区"}},
      {"内蒙古", "呼和浩特", {"内蒙古呼和浩特市"}},
      {"内蒙古", "兴安盟", {"内蒙古兴安盟"}},
      {"广西", "玉林", {"广西玉林市"}},
      {"新疆", "伊犁", {"新疆伊犁哈萨克自治州"}},
      {"西藏", "那曲地区", {"西藏那曲地区"}},
      {"宁夏", "银川", {"宁夏银川市"}},
      {"湖南省", "湘西", {"湖南省湘西土家族苗族自治州"}},
      {"湖北省", "神农架", {"湖北省神农架林区"}},
      {"吉林省", "吉林", {"吉林省吉林市"}},
      {"青海省", "海南", {"青海省海南藏族自治州"}},
      // Renamed in 2010; the data keeps the old name.
      {"湖北省", "襄阳", {"湖北省襄樊市"}},
      // Still listed under their own names.
      {"安徽省", "巢湖", {"安徽省巢湖市"}},
      {"山东省", "莱芜", {"山东省莱芜市"}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.heading) + " " + c.city);
    TextList expected;
    for (const char* place : c.places) expected.push_back(gbk(place));
    EXPECT_EQ(offlinePlacesOfCity(gbk(c.heading), gbk(c.city)), expected);
  }
}

TEST(OfflineSegments, MunicipalityOfTwoPlacesIsMergedInOrder) {
  const std::vector<std::string> tianjin = segmentsOf(offlineSegments(gbk("直辖市"), gbk("天津")));
  // 1772600..1772609 are the segments written "天津"; they sit inside the run
  // of "天津市" segments and must come out in order among them.
  const std::set<std::string> set(tianjin.begin(), tianjin.end());
  EXPECT_EQ(set.size(), tianjin.size());
  EXPECT_TRUE(set.count("1772600"));
  EXPECT_TRUE(set.count("1772609"));
  EXPECT_TRUE(std::is_sorted(tianjin.begin(), tianjin.end()));
}

TEST(OfflineSegments, UnknownOrPartialNamesGiveEmptyText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"火星省", "杭州"},      // unknown heading
      {"浙江省", "火星"},      // unknown city
      {"浙江省", ""},          // no city
      {"", "杭州"},            // no heading
      {"", "浙江省杭州"},      // the whole place as a name, without a heading
      {"浙江省", "杭"},        // only the start of a name
      {"浙江省", "武汉"},      // a city of another province
      {"黑龙江省", "哈尔滨"},  // the data's province name is not a heading
      {"内蒙古自治区", "包头"},
      {"直辖市", "中国"},  // the country-only answer is no city
      {"直辖市", "浙江省杭州"},
  };
  for (const auto& [heading, city] : cases) {
    SCOPED_TRACE(heading + " " + city);
    EXPECT_TRUE(offlineSegments(gbk(heading), gbk(city)).empty());
    EXPECT_TRUE(offlinePlacesOfCity(gbk(heading), gbk(city)).empty());
  }
  // Bytes that are not GBK text.
  EXPECT_EQ(offlineSegments("\xFF\xFF", "\x80"), "");
}

TEST(OfflineSegments, CitiesTheDataHasNoSegmentFor) {
  // The data lists only 海口 on Hainan, and none of these county-level
  // cities, which it counts under their prefectures.
  const std::vector<std::pair<const char*, const char*>> none = {
      {"湖北省", "天门"},     {"河南省", "济源"},     {"海南省", "三亚"}, {"海南省", "儋州"},
      {"海南省", "南沙群岛"}, {"海南省", "中沙群岛"}, {"新疆", "阿拉尔"}, {"新疆", "图木舒克"},
      {"新疆", "五家渠"},     {"新疆", "乌苏市"},
  };
  for (const auto& [heading, city] : none) {
    SCOPED_TRACE(std::string(heading) + " " + city);
    EXPECT_TRUE(offlineSegments(gbk(heading), gbk(city)).empty());
  }
}

// Every place the data has belongs to exactly one city, except the country-only
// answer and the places of the directory's greyed-out and cut entries.
TEST(OfflineSegments, PlacesNoCityTakesAreTheDirectorysLeftOutEntries) {
  std::map<Text, int> claims;
  for (const test::DirectoryCity& city : test::directoryCities()) {
    for (const Text& place : offlinePlacesOfCity(city.heading, city.name)) ++claims[place];
  }
  std::set<std::string> unmatched;
  int countryOnly = 0;
  for (const OfflinePlace& place : offlinePlaces()) {
    if (place.countryOnly) {
      ++countryOnly;
      EXPECT_EQ(place.name, gbk("中国"));
      EXPECT_EQ(claims.count(place.name), 0u);
      continue;
    }
    if (claims.count(place.name) == 0) unmatched.insert(gbkToUtf8(place.name));
    EXPECT_LE(claims[place.name], 1) << gbkToUtf8(place.name);
  }
  EXPECT_EQ(countryOnly, 1);
  EXPECT_EQ(unmatched, (std::set<std::string>{"宁夏中卫市", "安徽省马鞍山市", "河南省许昌市",
                                              "福建省泉州市"}));
}

TEST(OfflineSegments, DataVersionIsKnown) {
  const std::string version = offlineDataVersion();
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version, "unknown");
}

}  // namespace
}  // namespace haoduan
