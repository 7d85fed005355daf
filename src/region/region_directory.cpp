#include "region/region_directory.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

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
    entries_.push_back(
        {matcher.subMatchText(i, 1), matcher.subMatchText(i, 2), matcher.subMatchText(i, 3)});
  }
  index();
}

void RegionDirectory::index() {
  for (const Entry& e : entries_) {
    // Link matches have an empty heading group.
    if (!e.heading.empty()) provinces_.push_back(e.heading);
  }
  for (const Text& p : provinces_) {
    if (byProvince_.count(p) == 0) byProvince_.emplace(p, collect(p));
  }
}

namespace {

// The text from `from` up to the first `end` on the same line (the
// pattern's lazy "(.*?)" followed by a literal), or nullopt.
std::optional<std::pair<std::string_view, size_t>> upTo(std::string_view page, size_t from,
                                                        std::string_view end) {
  const size_t at = page.find(end, from);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view group = page.substr(from, at - from);
  if (group.find('\n') != std::string_view::npos) return std::nullopt;
  return std::make_pair(group, at + end.size());
}

}  // namespace

const RegionDirectory& RegionDirectory::builtIn() {
  static const RegionDirectory directory = [] {
    // regionPattern()'s two alternatives, their literal parts in GBK: a
    // heading "<p><span>(.*?)：</span></p>" and a city link.
    static const Text headingEnd = gbk("：</span></p>");
    constexpr std::string_view headingStart = "<p><span>";
    constexpr std::string_view linkStart = "<a href=\"/haoduan/";
    constexpr std::string_view linkMiddle = "/\" target=\"_blank\"><font color=\"\">";
    constexpr std::string_view linkEnd = "</font></a>";
    const Text text = regionPageText();
    const std::string_view page = text;
    RegionDirectory d;
    size_t at = 0;
    while ((at = page.find('<', at)) != std::string_view::npos) {
      const std::string_view rest = page.substr(at);
      if (rest.starts_with(headingStart)) {
        if (auto h = upTo(page, at + headingStart.size(), headingEnd)) {
          d.entries_.push_back({Text(h->first), Text(), Text()});
          at = h->second;
          continue;
        }
      } else if (rest.starts_with(linkStart)) {
        if (auto slug = upTo(page, at + linkStart.size(), linkMiddle)) {
          if (auto name = upTo(page, slug->second, linkEnd)) {
            d.entries_.push_back({Text(), Text(slug->first), Text(name->first)});
            at = name->second;
            continue;
          }
        }
      }
      ++at;
    }
    d.index();
    return d;
  }();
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
