#include "offline/offline_segments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "offline/segment_data.h"
#include "offline/segment_store.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 4> kMunicipalities{"北京"sv, "上海"sv, "天津"sv, "重庆"sv};
constexpr std::string_view kMunicipalityHeading = "直辖市"sv;

// The other names under which the data lists a directory city: an older or
// shorter name, or the city's seat (UTF-8: heading, directory city, data city).
struct CityAlias {
  std::string_view heading;
  std::string_view city;
  std::string_view dataName;
};
constexpr CityAlias kAliases[] = {
    {"直辖市"sv, "重庆"sv, "万州"sv},  // districts of 重庆 the data lists apart
    {"直辖市"sv, "重庆"sv, "涪陵"sv},
    {"直辖市"sv, "重庆"sv, "黔江"sv},
    {"内蒙古"sv, "阿拉善盟"sv, "阿拉善"sv},
    {"内蒙古"sv, "兴安盟"sv, "兴安"sv},
    {"内蒙古"sv, "兴安盟"sv, "乌兰浩特"sv},  // its seat
    {"内蒙古"sv, "锡林郭勒"sv, "锡林郭勒盟"sv},
    {"内蒙古"sv, "呼伦贝尔"sv, "海拉尔"sv},  // seats under their old names
    {"内蒙古"sv, "巴彦淖尔"sv, "临河"sv},
    {"内蒙古"sv, "乌兰察布"sv, "集宁"sv},
    {"西藏"sv, "那曲地区"sv, "那曲"sv},
    {"西藏"sv, "阿里地区"sv, "阿里"sv},
    {"西藏"sv, "林芝地区"sv, "林芝"sv},
    {"新疆"sv, "巴音郭楞"sv, "巴州"sv},
    {"新疆"sv, "巴音郭楞"sv, "库尔勒"sv},
    {"新疆"sv, "博尔塔拉"sv, "博州"sv},
    {"新疆"sv, "博尔塔拉"sv, "博乐"sv},
    {"新疆"sv, "克孜勒苏"sv, "克州"sv},
    {"新疆"sv, "伊犁"sv, "奎屯"sv},  // a city under the prefecture itself
    {"湖南省"sv, "湘西"sv, "吉首"sv},
    {"吉林省"sv, "延边"sv, "珲春"sv},
    {"四川省"sv, "凉山"sv, "西昌"sv},
    {"河南省"sv, "信阳"sv, "潢川"sv},
    {"青海省"sv, "海西"sv, "格尔木"sv},
    {"青海省"sv, "海北"sv, "海晏"sv},
};

// Directory cities the data has no place of its own for, and where their
// numbers are instead.
struct CityGap {
  std::string_view heading;
  std::string_view city;  // empty: every city of the heading without segments
  std::string_view reason;
};
constexpr CityGap kGaps[] = {
    {"海南省"sv, ""sv, "号段数据把海南省的号码都记在海口和三亚名下"sv},
    {"新疆"sv, "阿拉尔"sv, "号段数据没有单列阿拉尔，它的号码记在阿克苏名下"sv},
    {"新疆"sv, "图木舒克"sv, "号段数据没有单列图木舒克，它的号码记在喀什名下"sv},
    {"新疆"sv, "五家渠"sv, "号段数据没有单列五家渠，它的号码记在昌吉名下"sv},
    {"新疆"sv, "乌苏市"sv, "号段数据没有单列乌苏市，它的号码记在塔城名下"sv},
};

// The data's province for a heading (UTF-8): the heading without 省.
std::string_view dataProvinceOf(std::string_view heading) {
  if (heading.ends_with("省"sv)) heading.remove_suffix("省"sv.size());
  return heading;
}

// A province as the data writes it, from the names files and the program's
// own output use: 浙江省 is 浙江, 北京市 and (直辖市, 北京) are 北京,
// 广西壮族自治区 is 广西.
std::string_view shortProvince(std::string_view province, std::string_view city) {
  if (province == kMunicipalityHeading) {
    if (city.ends_with("市"sv)) city.remove_suffix("市"sv.size());
    return city;
  }
  for (std::string_view suffix :
       {"壮族自治区"sv, "回族自治区"sv, "维吾尔自治区"sv, "自治区"sv, "省"sv, "市"sv}) {
    if (province.ends_with(suffix) && province.size() > suffix.size()) {
      province.remove_suffix(suffix.size());
      break;
    }
  }
  return province;
}

// The heading (UTF-8) of a data province: the directory's own headings are
// tried with and without 省; the municipalities go under 直辖市.
std::string headingOf(std::string_view province, const std::vector<std::string>& headings) {
  if (std::find(kMunicipalities.begin(), kMunicipalities.end(), province) !=
      kMunicipalities.end()) {
    return std::string(kMunicipalityHeading);
  }
  for (const std::string& h : headings) {
    if (dataProvinceOf(h) == province) return h;
  }
  return std::string();
}

const SegmentDataSet& data() {
  return currentSegmentDataSet();
}

int locationOfCity(const SegmentDataSet& set, const Text& province, const Text& cityName) {
  auto it = set.locationByName.find({province, cityName});
  return it == set.locationByName.end() ? 0 : it->second;
}

}  // namespace

void SegmentDataSet::buildIndex() {
  const RegionDirectory& directory = RegionDirectory::builtIn();
  std::vector<std::string> headings;
  for (const Text& h : directory.provinces()) headings.push_back(gbkToUtf8(h));

  // (data province, data city) -> location, the directory's cities first so
  // that a place is named exactly as the lists name it.
  std::map<std::pair<std::string, std::string>, int> byDataName;
  index.locations_.push_back({});
  auto addLocation = [&](const Text& heading, const Text& city) {
    const int id = static_cast<int>(index.locations_.size());
    index.locations_.push_back({heading, city});
    locationByName.emplace(std::make_pair(heading, city), id);
    return id;
  };
  for (std::size_t h = 0; h < headings.size(); ++h) {
    const std::string& heading = headings[h];
    for (const RegionCity& c : directory.cities(directory.provinces()[h])) {
      const std::string city = gbkToUtf8(c.name);
      const int id = addLocation(c.province, c.name);
      const std::string province =
          heading == kMunicipalityHeading ? city : std::string(dataProvinceOf(heading));
      byDataName.emplace(std::make_pair(province, city), id);
      for (const CityAlias& a : kAliases) {
        if (a.heading == heading && a.city == city) {
          byDataName.emplace(std::make_pair(province, std::string(a.dataName)), id);
        }
      }
    }
  }

  index.locationOfRecord_.assign(table.records.size() + 1, 0);
  for (std::size_t r = 0; r < table.records.size(); ++r) {
    const SegmentRecord& record = table.records[r];
    const std::string province(shortProvince(record.province, record.city));
    // 杭州市 is 杭州 where the directory has no 杭州市.
    std::string_view cityName = record.city;
    auto found = byDataName.find({province, record.city});
    if (found == byDataName.end() && cityName.ends_with("市"sv) &&
        cityName.size() > "市"sv.size()) {
      cityName.remove_suffix("市"sv.size());
      found = byDataName.find({province, std::string(cityName)});
    }
    int id;
    if (found != byDataName.end()) {
      id = found->second;
    } else {
      // A place the directory lacks: a city of its own under its heading.
      const std::string heading = headingOf(province, headings);
      if (heading.empty() || cityName.empty()) continue;
      id = addLocation(utf8ToGbk(heading), utf8ToGbk(cityName));
      byDataName.emplace(std::make_pair(province, std::string(cityName)), id);
    }
    index.locationOfRecord_[r + 1] = static_cast<std::uint16_t>(id);
  }

  runsOfLocation.assign(index.locations_.size(), {});
  index.keys_.assign(1, {0, SegmentCarrier::unknown});
  // The key of each record and carrier pair, 0 until the pair is first seen.
  std::vector<std::uint16_t> keyOf((table.records.size() + 1) * kSegmentCarrierCount, 0);
  index.keyBySegment_.assign(kLastMobileSegment - kFirstMobileSegment + 1, 0);
  for (std::size_t i = 0; i < table.runs.size(); ++i) {
    const SegmentRun& run = table.runs[i];
    const auto record = static_cast<std::uint16_t>(run.record + 1);
    std::uint16_t& key =
        keyOf[record * std::size_t{kSegmentCarrierCount} + static_cast<std::size_t>(run.carrier)];
    // Records are at most some thousands and carriers nine: their pairs
    // stay below 65536.
    if (key == 0) {
      key = static_cast<std::uint16_t>(index.keys_.size());
      index.keys_.push_back({record, run.carrier});
    }
    const auto at = static_cast<std::size_t>(run.first - kFirstMobileSegment);
    std::fill_n(index.keyBySegment_.begin() + static_cast<std::ptrdiff_t>(at), run.count, key);
    runsOfLocation[index.locationOfRecord_[record]].push_back(static_cast<std::uint32_t>(i));
  }
  index.records_ = &table.records;

  // The places no heading takes, by how many segments they hold.
  std::map<std::string, std::size_t> unplaced;
  unplacedSegments = 0;
  for (const SegmentRun& run : table.runs) {
    if (index.locationOfRecord_[run.record + 1u] != 0) continue;
    unplacedSegments += run.count;
    const SegmentRecord& record = table.records[run.record];
    unplaced[record.province + (record.city.empty() ? " （没有城市）" : " " + record.city)] +=
        run.count;
  }
  std::vector<std::pair<std::size_t, std::string>> byCount;
  for (const auto& [name, count] : unplaced) byCount.emplace_back(count, name);
  std::stable_sort(byCount.begin(), byCount.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  unplacedNames.clear();
  for (const auto& entry : byCount) unplacedNames.push_back(entry.second);

  citiesCovered = 0;
  for (std::size_t h = 0; h < headings.size(); ++h) {
    for (const RegionCity& c : directory.cities(directory.provinces()[h])) {
      if (!runsOfLocation[static_cast<std::size_t>(locationOfCity(*this, c.province, c.name))]
               .empty()) {
        ++citiesCovered;
      }
    }
  }
}

Text offlineSegments(const Text& province, const Text& cityName) {
  const SegmentDataSet& set = data();
  const int location = locationOfCity(set, province, cityName);
  if (location == 0) return Text();
  const std::vector<std::uint32_t>& runs = set.runsOfLocation[static_cast<std::size_t>(location)];
  std::size_t segments = 0;
  for (std::uint32_t r : runs) segments += set.table.runs[r].count;

  Text text(segments * 8, ' ');
  char* out = text.data();
  for (std::uint32_t r : runs) {
    const SegmentRun& run = set.table.runs[r];
    // A run is consecutive: count up in the digits rather than format each
    // segment anew. Segments are seven digits and never pass 1999999.
    char item[8];
    std::to_chars(item, item + 7, run.first);
    item[7] = ' ';
    for (std::uint32_t k = 0; k < run.count; ++k) {
      std::memcpy(out, item, 8);
      out += 8;
      for (int d = 6; d >= 0 && ++item[d] > '9'; --d) item[d] = '0';
    }
  }
  return text;
}

std::string offlineCityGap(const Text& province, const Text& cityName) {
  const SegmentDataSet& set = data();
  const int location = locationOfCity(set, province, cityName);
  if (location != 0 && !set.runsOfLocation[static_cast<std::size_t>(location)].empty()) {
    return std::string();
  }
  const std::string heading = gbkToUtf8(province);
  const std::string city = gbkToUtf8(cityName);
  for (const CityGap& gap : kGaps) {
    if (gap.heading == heading && (gap.city.empty() || gap.city == city)) {
      return std::string(gap.reason);
    }
  }
  if (location == 0) return "号段数据里没有“" + heading + " " + city + "”这个城市";
  return "号段数据里没有" + city + "的号段";
}

TextList offlineExtraCities(const Text& province) {
  const SegmentDataSet& set = data();
  const RegionDirectory& directory = RegionDirectory::builtIn();
  std::size_t directoryCities = 1;
  for (const Text& h : directory.provinces()) directoryCities += directory.cities(h).size();
  TextList extra;
  const auto& locations = set.index.locations();
  for (std::size_t i = directoryCities; i < locations.size(); ++i) {
    if (locations[i].province == province) extra.push_back(locations[i].city);
  }
  return extra;
}

const OfflineLocationIndex& offlineLocationIndex() {
  return data().index;
}

}  // namespace haoduan
