// The compiled-in table against libphonenumber's geocoder, which only a build
// that has the library (not a cross-build) can ask.
#include <gtest/gtest.h>
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// The compiled-in table against the geocoder itself, over two whole prefix
// blocks: every segment the geocoder places in a city is in that city's text,
// and no other segment is in any city's text. The last number of a segment
// must have the same place as its first, or one number per segment would not
// describe the segment.
TEST(OfflineSegments, TableAgreesWithTheGeocoder) {
  std::map<std::string, Text> placeOfSegment;  // from the city texts
  std::map<Text, Text> cityOfPlace;
  for (const test::DirectoryCity& city : test::directoryCities()) {
    const Text key = city.heading + "/" + city.name;
    for (const std::string& s : splitText(offlineSegments(city.heading, city.name), " ")) {
      ASSERT_TRUE(placeOfSegment.emplace(s, key).second) << s << " in two cities";
    }
    for (const Text& place : offlinePlacesOfCity(city.heading, city.name)) cityOfPlace[place] = key;
  }
  i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
  const icu::Locale chinese("zh", "CN");
  auto describe = [&](std::uint64_t national) {
    i18n::phonenumbers::PhoneNumber number;
    number.set_country_code(86);
    number.set_national_number(national);
    return utf8ToGbk(geocoder.GetDescriptionForNumber(number, chinese));
  };
  for (std::uint32_t block : {1300000u, 1880000u}) {
    for (std::uint32_t segment = block; segment < block + 10000; ++segment) {
      const Text place = describe(segment * 10000ull);
      const auto city = cityOfPlace.find(place);
      const auto listed = placeOfSegment.find(std::to_string(segment));
      if (city == cityOfPlace.end()) {
        EXPECT_TRUE(listed == placeOfSegment.end()) << segment;
      } else {
        ASSERT_TRUE(listed != placeOfSegment.end()) << segment;
        EXPECT_EQ(listed->second, city->second) << segment;
      }
      if (segment % 97 == 0) {
        EXPECT_EQ(describe(segment * 10000ull + 9999), place) << segment;
      }
    }
  }
}

}  // namespace
}  // namespace haoduan
