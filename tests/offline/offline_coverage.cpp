// Shows how the 362 cities of the region directory map onto the places of the
// compiled-in geocoding data: for each city its places, segment count and
// first and last segment; then the cities without a segment, the places that
// no city takes (the data's "中国" aside), and any place two cities share.
//
// Output is UTF-8. With --pins it prints the per-city figures as the table
// rows the offline suite pins.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

using namespace haoduan;

int main(int argc, char** argv) {
  const bool pins = argc > 1 && std::strcmp(argv[1], "--pins") == 0;
  std::map<Text, int> claims;  // place -> how many cities take it
  int covered = 0;
  std::string withoutSegments;
  const auto& cities = test::directoryCities();
  std::printf("libphonenumber %s\n", offlineDataVersion().c_str());
  for (const test::DirectoryCity& city : cities) {
    const Text segments = offlineSegments(city.heading, city.name);
    const TextList places = offlinePlacesOfCity(city.heading, city.name);
    for (const Text& place : places) ++claims[place];
    const std::size_t count = segments.size() / 8;
    const std::string first = count ? segments.substr(0, 7) : "-";
    const std::string last = count ? segments.substr(segments.size() - 8, 7) : "-";
    if (count) {
      ++covered;
    } else {
      withoutSegments += " " + gbkToUtf8(city.heading) + "/" + gbkToUtf8(city.name);
    }
    if (pins) {
      std::printf("    {\"%s\", \"%s\", %zu, \"%s\", \"%s\"},\n", gbkToUtf8(city.heading).c_str(),
                  gbkToUtf8(city.name).c_str(), count, count ? first.c_str() : "",
                  count ? last.c_str() : "");
      continue;
    }
    std::string placeNames;
    for (const Text& place : places) placeNames += " " + gbkToUtf8(place);
    std::printf("%s %s: %zu segments, %s..%s;%s\n", gbkToUtf8(city.heading).c_str(),
                gbkToUtf8(city.name).c_str(), count, first.c_str(), last.c_str(),
                placeNames.c_str());
  }
  if (pins) return 0;

  std::printf("\ncities with segments: %d of %zu\n", covered, cities.size());
  std::printf("cities without segments:%s\n", withoutSegments.c_str());
  std::string unmatched, shared;
  long unmatchedSegments = 0, countrySegments = 0;
  for (const OfflinePlace& place : offlinePlaces()) {
    if (place.countryOnly) {
      countrySegments += place.segmentCount;
      continue;
    }
    const int n = claims.count(place.name) ? claims[place.name] : 0;
    if (n == 0) {
      unmatched += " " + gbkToUtf8(place.name) + "(" + std::to_string(place.segmentCount) + ")";
      unmatchedSegments += place.segmentCount;
    }
    if (n > 1) shared += " " + gbkToUtf8(place.name);
  }
  std::printf("places no city takes (segments):%s; %ld segments\n", unmatched.c_str(),
              unmatchedSegments);
  std::printf("segments with the country only: %ld\n", countrySegments);
  std::printf("places taken by more than one city:%s\n", shared.empty() ? " none" : shared.c_str());
  return 0;
}
