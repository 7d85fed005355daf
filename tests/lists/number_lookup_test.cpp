#include "lists/number_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "buffer_sink.h"
#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(NumberLookup, PlaceAndCarrierOfOneNumber) {
  const struct {
    const char* token;
    const char* province;
    const char* city;
    Carrier carrier;
    const char* dataPlace = "";
  } cases[] = {
      {"13003601234", "浙江省", "杭州", Carrier::unicom},
      {"+86 130-0360-1234", "浙江省", "杭州", Carrier::unicom},
      {"1300360", "浙江省", "杭州", Carrier::unicom},
      // A municipality is its own province.
      {"13001001234", "北京", "北京", Carrier::unicom},
      // A segment the data does not place, and a prefix no carrier has.
      {"14300001234", "未知", "未知", Carrier::unknown},
      // Each segment's own carrier: a virtual operator, 广电.
      {"16210241234", "天津", "天津", Carrier::mobileVirtual},
      {"19200001234", "广东省", "佛山", Carrier::broadnet},
      // A city the directory lacks.
      {"13004801234", "福建省", "泉州", Carrier::unicom},
      // Places the directory folds into another city keep the data's name.
      {"13452201234", "重庆", "重庆", Carrier::mobile, "黔江"},
      {"13907430000", "湖南省", "湘西", Carrier::mobile, "吉首"},
      {"13040471234", "新疆", "克孜勒苏", Carrier::unicom, "克州"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    NumberPlace place;
    Text reason;
    ASSERT_TRUE(lookupNumber(c.token, &place, &reason)) << gbkToUtf8(reason);
    EXPECT_EQ(gbkToUtf8(place.province), c.province);
    EXPECT_EQ(gbkToUtf8(place.city), c.city);
    EXPECT_EQ(place.carrier, c.carrier);
    EXPECT_EQ(gbkToUtf8(place.dataPlace), c.dataPlace);
  }
  NumberPlace place;
  Text reason;
  EXPECT_FALSE(lookupNumber("1300", &place, &reason));
  EXPECT_EQ(gbkToUtf8(reason), "有 4 位数字，号码应为 7 到 11 位");
  EXPECT_FALSE(lookupNumber(" ", &place, &reason));
  EXPECT_EQ(gbkToUtf8(reason), "没有号码");
}

// The reverse index inverts the forward one: every segment the offline data
// lists for a directory city is looked up as that city.
TEST(NumberLookup, EverySegmentOfEveryCityComesBackToIt) {
  const OfflineLocationIndex& index = offlineLocationIndex();
  long segments = 0;
  for (const test::DirectoryCity& city : test::directoryCities()) {
    const Text text = offlineSegments(city.heading, city.name);
    for (size_t at = 0; at + 8 <= text.size(); at += 8) {
      const auto segment = static_cast<std::uint32_t>(std::stoul(text.substr(at, 7).bytes()));
      const OfflineLocation& l = index.locations()[static_cast<size_t>(index.locationOf(segment))];
      ASSERT_EQ(l.province, city.heading) << segment;
      ASSERT_EQ(l.city, city.name) << segment;
      ++segments;
    }
  }
  EXPECT_GT(segments, 300000);
}

// Places the directory leaves out are still named, by their heading and
// their own city name.
TEST(NumberLookup, PlacesNoDirectoryCityTakes) {
  const OfflineLocationIndex& index = offlineLocationIndex();
  std::set<std::string> named;
  for (const OfflineLocation& l : index.locations()) {
    named.insert(gbkToUtf8(l.province) + "/" + gbkToUtf8(l.city));
  }
  for (const char* place : {"福建省/泉州", "安徽省/马鞍山", "河南省/许昌", "宁夏/中卫"}) {
    EXPECT_EQ(named.count(place), 1u) << place;
  }
  EXPECT_EQ(named.count("/"), 1u);  // the unknown location, first
  EXPECT_TRUE(index.locations()[0].province.empty());
  EXPECT_EQ(index.locationOf(999999), 0);
  EXPECT_EQ(index.locationOf(2000000), 0);
}

// The stream's output for input fed in chunks, followed by "|" and the
// count of malformed lines.
std::string lookupAll(const std::string& input, size_t chunk) {
  std::string out;
  test::BufferSink sink(&out);
  LookupStream stream(sink);
  for (size_t at = 0; at < input.size(); at += chunk) {
    EXPECT_TRUE(stream.feed(std::string_view(input).substr(at, chunk)));
  }
  EXPECT_TRUE(stream.finish());
  EXPECT_EQ(stream.lines(), static_cast<std::int64_t>(std::count(out.begin(), out.end(), '\n')));
  return out + "|" + std::to_string(stream.malformed());
}

TEST(NumberLookup, StreamAnswersEveryLineInOrder) {
  const std::string input =
      "13003601234\n"
      "\n"
      " 130 0360 1234 \r\n"
      "abc\n"
      "14200001234\r\n"
      "138\t0571\t8888\n"
      "１３００３６０１２３４\n"
      "+\n"
      "13001001234";
  // A tab in the echo is a space: every answer has four columns.
  const std::string want =
      "13003601234\t浙江省\t杭州\t中国联通\n"
      "\n"
      "130 0360 1234\t浙江省\t杭州\t中国联通\n"
      "abc\t错误：号码里不能有“a”\n"
      "14200001234\t未知\t未知\t未知\n"
      "138 0571 8888\t浙江省\t杭州\t中国移动\n"
      "１３００３６０１２３４\t浙江省\t杭州\t中国联通\n"
      "+\t错误：没有数字\n"
      "13001001234\t北京\t北京\t中国联通\n"
      "|2";
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, input.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(lookupAll(input, chunk), want);
  }
  // Many times over, so that runs of plain numbers fill the batches the
  // stream answers together, with other lines between and across them.
  std::string many, manyWant;
  for (int i = 0; i < 40; ++i) {
    many += input + "\n";
    for (int k = 0; k < 3 * i; ++k) many += "13003601234\n";
    manyWant += want.substr(0, want.size() - 2);
    for (int k = 0; k < 3 * i; ++k) manyWant += "13003601234\t浙江省\t杭州\t中国联通\n";
  }
  for (size_t chunk : {size_t{5}, size_t{4096}, many.size()}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(lookupAll(many, chunk), manyWant + "|80");
  }
}

TEST(NumberLookup, OverlongLineIsOneAnswerAndNeverHeldWhole) {
  const std::string input = "13003601234\n" + std::string(100000, '7') + "\n13003601234\n";
  const std::string want = "13003601234\t浙江省\t杭州\t中国联通\n" + std::string(64, '7') +
                           "…\t错误：这一行太长，不是号码\n" +
                           "13003601234\t浙江省\t杭州\t中国联通\n|1";
  EXPECT_EQ(lookupAll(input, 4096), want);
  EXPECT_EQ(lookupAll(input, input.size()), want);

  // The echo is cut between characters (a 3-byte character spans bytes
  // 63..65 here), and its tabs are spaces.
  const std::string wide = "7\t" + std::string(60, '7') + "号" + std::string(100000, '7') + "\n";
  EXPECT_EQ(lookupAll(wide, 4096),
            "7 " + std::string(60, '7') + "…\t错误：这一行太长，不是号码\n|1");
}

TEST(NumberLookup, StreamReportsASinkThatFails) {
  std::string out;
  test::BufferSink sink(&out, 10);
  LookupStream stream(sink);
  EXPECT_TRUE(stream.feed("13003601234\n"));  // still buffered
  EXPECT_FALSE(stream.finish());
  EXPECT_EQ(stream.error(), ENOSPC);
}

}  // namespace
}  // namespace haoduan
