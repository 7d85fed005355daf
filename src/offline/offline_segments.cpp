#include "offline/offline_segments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "offline/offline_table.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using namespace std::string_view_literals;
namespace table = offline_table;

// Each heading of the region directory and the province part the data writes
// for it. Matching happens in UTF-8, where a byte prefix is always a
// character prefix, so these stay UTF-8 literals.
struct ProvinceName {
  std::string_view heading;
  std::string_view dataProvince;
};
constexpr std::array<ProvinceName, 28> kProvinces{{
    // The four municipalities carry no province part: the place is the city.
    {"直辖市"sv, ""sv},
    {"浙江省"sv, "浙江省"sv},
    {"江苏省"sv, "江苏省"sv},
    {"广东省"sv, "广东省"sv},
    {"福建省"sv, "福建省"sv},
    {"湖南省"sv, "湖南省"sv},
    {"湖北省"sv, "湖北省"sv},
    {"辽宁省"sv, "辽宁省"sv},
    {"吉林省"sv, "吉林省"sv},
    // The directory's heading drops the 省 that the data writes.
    {"黑龙江"sv, "黑龙江省"sv},
    {"河北省"sv, "河北省"sv},
    {"河南省"sv, "河南省"sv},
    {"山东省"sv, "山东省"sv},
    {"陕西省"sv, "陕西省"sv},
    {"甘肃省"sv, "甘肃省"sv},
    {"山西省"sv, "山西省"sv},
    {"四川省"sv, "四川省"sv},
    {"贵州省"sv, "贵州省"sv},
    {"安徽省"sv, "安徽省"sv},
    {"江西省"sv, "江西省"sv},
    {"云南省"sv, "云南省"sv},
    // The data names the autonomous regions as briefly as the directory
    // ("内蒙古呼和浩特市"), not "内蒙古自治区".
    {"内蒙古"sv, "内蒙古"sv},
    {"广西"sv, "广西"sv},
    {"海南省"sv, "海南省"sv},
    {"新疆"sv, "新疆"sv},
    {"西藏"sv, "西藏"sv},
    {"青海省"sv, "青海省"sv},
    {"宁夏"sv, "宁夏"sv},
}};

constexpr std::array<std::string_view, 4> kMunicipalities{"北京"sv, "上海"sv, "天津"sv, "重庆"sv};

// Cities the data lists under another name than the directory. Only what the
// data shows: 巢湖 (split up in 2011) and 莱芜 (merged into 济南 in 2019) are
// still listed under their own names, so they need no entry.
struct CityAlias {
  std::string_view heading;
  std::string_view city;
  std::string_view dataName;
};
constexpr std::array<CityAlias, 1> kAliases{{
    // Renamed in 2010; the data keeps the old name.
    {"湖北省"sv, "襄阳"sv, "襄樊"sv},
}};

// What may follow the city name in a place: the data's city-level endings.
// Anything else means the name was only the start of another name.
constexpr std::array<std::string_view, 5> kCityEndings{""sv, "市"sv, "地区"sv, "盟"sv, "林区"sv};
constexpr std::string_view kPrefectureEnding = "自治州"sv;  // 湘西土家族苗族自治州 and the like

// The data's description of a segment whose city it does not know.
constexpr std::string_view kCountryOnly = "中国"sv;

bool isCityEnding(std::string_view rest) {
  return std::find(kCityEndings.begin(), kCityEndings.end(), rest) != kCityEndings.end() ||
         rest.ends_with(kPrefectureEnding);
}

struct Index {
  // Indices into table::kPlaces, sorted by name for prefix searches.
  std::vector<int> byName;
};

const Index& index() {
  static Index built;
  static std::once_flag once;
  std::call_once(once, [] {
    built.byName.resize(table::kPlaceCount);
    for (int i = 0; i < table::kPlaceCount; ++i) built.byName[i] = i;
    std::sort(built.byName.begin(), built.byName.end(), [](int a, int b) {
      return std::string_view(table::kPlaces[a].name) < std::string_view(table::kPlaces[b].name);
    });
  });
  return built;
}

// The places (ascending indices into table::kPlaces) that make up a city; empty for an unknown
// heading or city.
std::vector<int> placesOfCity(const Text& province, const Text& cityName) {
  std::vector<int> found;
  const std::string heading = gbkToUtf8(province);
  const std::string city = gbkToUtf8(cityName);
  if (city.empty()) return found;
  const auto provinceIt = std::find_if(kProvinces.begin(), kProvinces.end(),
                                       [&](const ProvinceName& p) { return p.heading == heading; });
  if (provinceIt == kProvinces.end()) return found;
  // With no province part, any place would start with a name such as
  // "浙江省杭州": under 直辖市 only the four municipalities are cities.
  if (provinceIt->dataProvince.empty() &&
      std::find(kMunicipalities.begin(), kMunicipalities.end(), city) == kMunicipalities.end()) {
    return found;
  }

  std::vector<std::string_view> names{city};
  for (const CityAlias& alias : kAliases) {
    if (alias.heading == heading && alias.city == city) names.push_back(alias.dataName);
  }

  const Index& idx = index();
  for (std::string_view name : names) {
    const std::string key = std::string(provinceIt->dataProvince) + std::string(name);
    auto it = std::lower_bound(
        idx.byName.begin(), idx.byName.end(), key, [](int place, const std::string& k) {
          return std::string_view(table::kPlaces[place].name) < std::string_view(k);
        });
    for (; it != idx.byName.end(); ++it) {
      const std::string_view place = table::kPlaces[*it].name;
      if (!place.starts_with(key)) break;
      if (place == kCountryOnly) continue;
      if (isCityEnding(place.substr(key.size()))) found.push_back(*it);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace

Text offlineSegments(const Text& province, const Text& cityName) {
  const std::vector<int> places = placesOfCity(province, cityName);
  std::vector<table::Run> runs;
  std::size_t segments = 0;
  for (int place : places) {
    const table::Place& p = table::kPlaces[place];
    for (std::uint32_t r = p.firstRun; r < p.firstRun + p.runCount; ++r) {
      runs.push_back(table::kRuns[r]);
      segments += table::kRuns[r].count;
    }
  }
  // A city of several places (天津 and 天津市) interleaves their runs; no
  // segment belongs to two places, so sorting the runs sorts the segments.
  std::sort(runs.begin(), runs.end(),
            [](const table::Run& a, const table::Run& b) { return a.first < b.first; });

  Text text(segments * 8, ' ');
  char* out = text.data();
  for (const table::Run& run : runs) {
    // A run is consecutive: count up in the digits rather than format each
    // segment anew. Segments are always seven digits, and a run never passes
    // 1999999, so the carry never leaves the seven.
    char item[8];
    std::to_chars(item, item + 7, run.first);
    item[7] = ' ';
    for (std::uint32_t k = 0; k < run.count; ++k) {
      std::memcpy(out, item, 8);
      out += 8;
      for (int d = 6; d >= 0 && ++item[d] > '9'; --d) item[d] = '0';
    }
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string offlineDataVersion() {
  return table::kDataVersion;
}

std::string offlineDataLabel() {
  // Set by the build from the release date of the packaged data ("2022-10").
  const std::string_view date = HAODUAN_OFFLINE_DATA_DATE;
  if (date.size() == 7 && date[4] == '-') {
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    return "libphonenumber " + std::string(date.substr(0, 4)) + " 年 " + std::to_string(month) +
           " 月的数据";
  }
  return "libphonenumber " + offlineDataVersion() + " 的数据";
}

std::vector<OfflinePlace> offlinePlaces() {
  std::vector<OfflinePlace> places;
  for (int i : index().byName) {
    const table::Place& p = table::kPlaces[i];
    places.push_back({utf8ToGbk(p.name), static_cast<int>(p.segmentCount), p.name == kCountryOnly});
  }
  return places;
}

TextList offlinePlacesOfCity(const Text& province, const Text& cityName) {
  std::vector<int> places = placesOfCity(province, cityName);
  std::sort(places.begin(), places.end(), [](int a, int b) {
    return std::string_view(table::kPlaces[a].name) < std::string_view(table::kPlaces[b].name);
  });
  TextList names;
  for (int place : places) names.push_back(utf8ToGbk(table::kPlaces[place].name));
  return names;
}

namespace {

// The heading and city of a place no directory city takes, by the matching
// rules read backwards: the longest province part it starts with, then the
// rest without a city-level ending. Empty where no province part fits.
OfflineLocation locationByName(std::string_view place) {
  const ProvinceName* best = nullptr;
  for (const ProvinceName& p : kProvinces) {
    if (!p.dataProvince.empty() && place.starts_with(p.dataProvince) &&
        (best == nullptr || p.dataProvince.size() > best->dataProvince.size())) {
      best = &p;
    }
  }
  if (best == nullptr || place.size() == best->dataProvince.size()) return {};
  std::string_view city = place.substr(best->dataProvince.size());
  for (std::string_view ending : kCityEndings) {
    if (!ending.empty() && city.size() > ending.size() && city.ends_with(ending)) {
      city.remove_suffix(ending.size());
      break;
    }
  }
  return {utf8ToGbk(best->heading), utf8ToGbk(city)};
}

}  // namespace

const OfflineLocationIndex& offlineLocationIndex() {
  static OfflineLocationIndex built;
  static std::once_flag once;
  std::call_once(once, [] {
    // Each place's location: first the directory's own cities, so that a
    // place is named exactly as the lists name it, then the rest by name.
    std::vector<int> locationOfPlace(static_cast<std::size_t>(table::kPlaceCount), 0);
    std::map<std::pair<Text, Text>, int> ids;
    built.locations_.push_back({});
    auto idOf = [&](const OfflineLocation& location) {
      auto [it, added] = ids.emplace(std::make_pair(location.province, location.city),
                                     static_cast<int>(built.locations_.size()));
      if (added) built.locations_.push_back(location);
      return it->second;
    };
    const RegionDirectory& directory = RegionDirectory::builtIn();
    for (const Text& heading : directory.provinces()) {
      for (const RegionCity& city : directory.cities(heading)) {
        for (int place : placesOfCity(heading, city.name)) {
          if (locationOfPlace[place] == 0) locationOfPlace[place] = idOf({heading, city.name});
        }
      }
    }
    for (int place = 0; place < table::kPlaceCount; ++place) {
      if (locationOfPlace[place] != 0 || table::kPlaces[place].name == kCountryOnly) continue;
      OfflineLocation location = locationByName(table::kPlaces[place].name);
      if (!location.city.empty()) locationOfPlace[place] = idOf(location);
    }

    built.bySegment_.assign(
        OfflineLocationIndex::kLastSegment - OfflineLocationIndex::kFirstSegment + 1, 0);
    for (int place = 0; place < table::kPlaceCount; ++place) {
      const auto id = static_cast<std::uint16_t>(locationOfPlace[place]);
      if (id == 0) continue;
      const table::Place& p = table::kPlaces[place];
      for (std::uint32_t r = p.firstRun; r < p.firstRun + p.runCount; ++r) {
        const table::Run& run = table::kRuns[r];
        for (std::uint32_t s = run.first; s < run.first + run.count; ++s) {
          if (s >= OfflineLocationIndex::kFirstSegment && s <= OfflineLocationIndex::kLastSegment) {
            built.bySegment_[s - OfflineLocationIndex::kFirstSegment] = id;
          }
        }
      }
    }
  });
  return built;
}

}  // namespace haoduan
