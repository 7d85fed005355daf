// Offline segment source: the seven-digit mobile segments of one city of the
// region directory, taken from libphonenumber's geocoding data as it was
// packaged when the program was built. It stands in for the segment site when
// that cannot be reached; what it knows is only as fresh as that data.
//
// A city (province heading, city name, both GBK as the region directory has
// them) is matched to the data's places by three explicit rules:
//   - the place's province part is the one the data uses for the heading
//     ("黑龙江" is written "黑龙江省"; the autonomous regions keep their short
//     names); under 直辖市 the place is the municipality itself ("北京市");
//   - the rest of the place is the city name followed by nothing or by one of
//     the data's city-level endings (市, 地区, 盟, 林区, ...自治州), so 湘西
//     finds 湘西土家族苗族自治州 and a part of a name ("杭") finds nothing;
//   - a short alias table gives the names under which the data still lists
//     renamed cities (襄阳 is listed as 襄樊).
// "中国", the data's answer where it knows no city, belongs to no city.
//
// Every routine may be called from any thread at once. The table is made at
// build time; the small index over its some 340 place names is built once per
// process, on the first call. A city then costs a few lookups among those
// names and the writing of its text (tens of microseconds for the largest).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace haoduan {

// The city's segments in ascending order, each followed by one space
// ("1300571 1300572 "), the same form the harvester returns. The empty text
// for an unknown heading, an unknown city, or a city the data has no segment
// for.
Text offlineSegments(const Text& province, const Text& cityName);

// The libphonenumber version whose data was compiled in, e.g. "8.12.57+ds-3"
// (the Debian package version), or the library's soname version.
std::string offlineDataVersion();

// The data as the user is told of it: by the month its release came out,
// "libphonenumber 2022 年 10 月的数据" (UTF-8), or by its version where the
// build could not tell the date.
std::string offlineDataLabel();

// --- Diagnostics: what the data holds and how cities map onto it.

struct OfflinePlace {
  Text name;         // GBK, as the data writes it, e.g. "浙江省杭州市"
  int segmentCount;  // segments the data gives this place
  bool countryOnly;  // the data's "中国": the country is known, the city is not
};

// Every place of the data, sorted by its UTF-8 bytes.
std::vector<OfflinePlace> offlinePlaces();

// The names (GBK) of the data places that make up one city under the rules
// above, in the order of offlinePlaces(); empty where offlineSegments is empty.
TextList offlinePlacesOfCity(const Text& province, const Text& cityName);

// --- Reverse lookups: where the data puts one segment.

// A place named the way the region directory names cities (GBK): the heading
// and city under which offlineSegments lists the place's segments ("直辖市",
// "北京"). A place no directory city takes is named by its heading and its own
// city part without the ending ("福建省", "泉州"). Both empty for the unknown
// location.
struct OfflineLocation {
  Text province;
  Text city;
  bool operator==(const OfflineLocation&) const = default;
};

// The reverse of offlineSegments over the whole table, dense so that looking
// up millions of numbers costs one array read each. Built once per process on
// first use (some milliseconds, 2 MB); read-only after that, any thread.
class OfflineLocationIndex {
 public:
  static constexpr std::uint32_t kFirstSegment = 1000000;
  static constexpr std::uint32_t kLastSegment = 1999999;

  // The location of a seven-digit segment as an index into locations(); 0
  // where the data knows no city for it (or it is outside the mobile range).
  int locationOf(std::uint32_t segment) const {
    if (segment < kFirstSegment || segment > kLastSegment) return 0;
    return bySegment_[segment - kFirstSegment];
  }
  // Every location, [0] being the unknown one.
  const std::vector<OfflineLocation>& locations() const { return locations_; }

 private:
  friend const OfflineLocationIndex& offlineLocationIndex();
  OfflineLocationIndex() = default;
  std::vector<OfflineLocation> locations_;
  std::vector<std::uint16_t> bySegment_;
};

const OfflineLocationIndex& offlineLocationIndex();

}  // namespace haoduan
