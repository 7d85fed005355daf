#include "region/region_directory.h"

#include <algorithm>

#include "data/embedded.h"
#include "regex/regex_matcher.h"
#include "text/encoding.h"

namespace haoduan {

const Text& regionPattern() {
  static const Text pattern =
      gbk("<p><span>(.*?)：</span></p>|<a href=\"/haoduan/(.*?)/\" target=\"_blank\"><font "
          "color=\"\">(.*?)</font></a>");
  return pattern;
}

Text regionPageText() {
  return bytesToText(regionPage());
}

RegionDirectory::RegionDirectory(const Text& page, const Text& pattern) {
  RegexMatcher matcher;
  matcher.create(pattern, page);
  const int n = matcher.matchCount();
  entries_.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    Entry e{matcher.subMatchText(i, 1), matcher.subMatchText(i, 2), matcher.subMatchText(i, 3)};
    // Link matches have an empty heading group.
    if (!e.heading.empty()) provinces_.push_back(e.heading);
    entries_.push_back(std::move(e));
  }
  for (const Text& p : provinces_) {
    if (byProvince_.count(p) == 0) byProvince_.emplace(p, collect(p));
  }
}

const RegionDirectory& RegionDirectory::builtIn() {
  static const RegionDirectory directory(regionPageText(), regionPattern());
  return directory;
}

std::vector<RegionCity> RegionDirectory::cities(const Text& province) const {
  auto it = byProvince_.find(province);
  return it != byProvince_.end() ? it->second : collect(province);
}

std::vector<RegionCity> RegionDirectory::collect(const Text& province) const {
  std::vector<RegionCity> cities;
  Text carried;
  for (const Entry& e : entries_) {
    Text current = e.heading;
    // The next heading after the selected province's cities ends its list.
    if (!current.empty() && !cities.empty()) break;
    // A link belongs to the heading last met, once that is the selected one.
    if (current.empty()) current = carried;
    if (compareTexts(current, province) == 0) {
      carried = current;
      if (!e.slug.empty()) cities.push_back({province, e.name, e.slug});
    }
  }
  return cities;
}

const Text& allCitiesItem() {
  static const Text item = gbk("全部,");
  return item;
}

const Text& municipalityHeading() {
  static const Text heading = gbk("直辖市");
  return heading;
}

Text provinceAsWritten(const Text& heading, const Text& city) {
  return heading == municipalityHeading() && !city.empty() ? city : heading;
}

std::vector<Text> regionProvinces() {
  return RegionDirectory::builtIn().provinces();
}

std::vector<RegionCity> regionCities(const Text& province) {
  const RegionDirectory& d = RegionDirectory::builtIn();
  // With nothing selected the builder would list the links before any heading.
  if (std::find(d.provinces().begin(), d.provinces().end(), province) == d.provinces().end()) {
    return {};
  }
  return d.cities(province);
}

}  // namespace haoduan
