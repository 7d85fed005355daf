// Shows how the 362 cities of the region directory map onto the segment data
// in use: for each city its segment count and first and last segment, or why
// it has none; then the cities of the data the directory lacks.
//
// Output is UTF-8. With --pins it prints the per-city figures as the table
// rows the offline suite pins (city_pins.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "text/encoding.h"

using namespace haoduan;

int main(int argc, char** argv) {
  const bool pins = argc > 1 && std::strcmp(argv[1], "--pins") == 0;
  int covered = 0;
  const auto& cities = test::directoryCities();
  std::printf("%s\n", segmentDataLabel().c_str());
  for (const test::DirectoryCity& city : cities) {
    const Text segments = offlineSegments(city.heading, city.name);
    const std::size_t count = segments.size() / 8;
    const std::string first = count ? segments.substr(0, 7).bytes() : std::string();
    const std::string last =
        count ? segments.substr(segments.size() - 8, 7).bytes() : std::string();
    if (count) ++covered;
    const std::string heading = gbkToUtf8(city.heading), name = gbkToUtf8(city.name);
    if (pins) {
      std::printf("    {\"%s\", \"%s\", %zu, \"%s\", \"%s\"},\n", heading.c_str(), name.c_str(),
                  count, first.c_str(), last.c_str());
    } else if (count) {
      std::printf("%s %s: %zu (%s..%s)\n", heading.c_str(), name.c_str(), count, first.c_str(),
                  last.c_str());
    } else {
      std::printf("%s %s: -- %s\n", heading.c_str(), name.c_str(),
                  offlineCityGap(city.heading, city.name).c_str());
    }
  }
  if (pins) return 0;
  std::printf("%d of %zu cities have segments\n", covered, cities.size());
  std::string provinces;
  for (const test::DirectoryCity& city : cities) {
    if (provinces.find(gbkToUtf8(city.heading) + ",") != std::string::npos) continue;
    provinces += gbkToUtf8(city.heading) + ",";
    for (const Text& extra : offlineExtraCities(city.heading)) {
      std::printf("not in the directory: %s %s: %zu\n", gbkToUtf8(city.heading).c_str(),
                  gbkToUtf8(extra).c_str(), offlineSegments(city.heading, extra).size() / 8);
    }
  }
  return 0;
}
