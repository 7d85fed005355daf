/*
 * Builds the in-memory index of a segment data set from its checked image, and answers city
 * queries against the data in use. The SegmentDataSet constructor copies the header fields,
 * locations, keys and records out of the image, while keyBySegment_ keeps pointing into the
 * image's bytes, which storage keeps alive. runsOfLocation groups the image's runs by location
 * once, lazily. offlineSegments and offlineCityGap find a city's location through locationOfCity,
 * where 0 means not found.
 */
#include "offline/offline_segments.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "offline/segment_data.h"
#include "offline/segment_store.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using namespace std::string_view_literals;

// Directory cities the data has no place of its own for, and where their
// numbers are instead.
struct CityGap {
  std::string_view heading;
  // An empty city makes the entry match every city under its heading.
  std::string_view city;  // empty: every city of the heading without segments
  std::string_view reason;
};
// Entries are tried in order and the first match wins, so a heading-wide entry would hide any
// entry after it for that heading.
constexpr CityGap kGaps[] = {
    {"海南省"sv, ""sv, "号段数据把海南省的号码都记在海口和三亚名下"sv},
    {"新疆"sv, "阿拉尔"sv, "号段数据没有单列阿拉尔，它的号码记在阿克苏名下"sv},
    {"新疆"sv, "图木舒克"sv, "号段数据没有单列图木舒克，它的号码记在喀什名下"sv},
    {"新疆"sv, "五家渠"sv, "号段数据没有单列五家渠，它的号码记在昌吉名下"sv},
    {"新疆"sv, "乌苏市"sv, "号段数据没有单列乌苏市，它的号码记在塔城名下"sv},
};

const SegmentDataSet& data() {
  return currentSegmentDataSet();
}

}  // namespace

SegmentDataSet::SegmentDataSet(SegmentImage checkedImage, std::shared_ptr<const void> keeper,
                               bool fromUser, std::string filePath)
    : image(checkedImage),
      storage(std::move(keeper)),
      imported(fromUser),
      path(std::move(filePath)) {
  const segment_image::Header& h = image.header();
  year = h.year;
  month = h.month;
  segmentCount = h.segmentCount;
  citiesCovered = static_cast<int>(h.citiesCovered);
  unplacedSegments = h.unplacedSegments;
  // The small tables are copied out (some hundreds of entries); the dense
  // index of every segment is read where it lies.
  index.locations_.reserve(image.locationCount());
  for (std::size_t i = 0; i < image.locationCount(); ++i) {
    const auto [heading, city] = image.location(i);
    index.locations_.push_back({Text(heading), Text(city)});
  }
  // There is one more entry than there are records, because record numbers start at 1 and entry 0
  // is the unknown location.
  index.locationOfRecord_.resize(image.recordCount() + 1);
  for (std::size_t i = 0; i <= image.recordCount(); ++i) {
    index.locationOfRecord_[i] = image.locationOfRecord(i);
  }
  index.keys_.reserve(image.keyCount());
  for (std::size_t i = 0; i < image.keyCount(); ++i) {
    const segment_image::Key k = image.key(i);
    index.keys_.push_back({k.record, static_cast<SegmentCarrier>(k.carrier)});
  }
  index.records_.reserve(image.recordCount());
  for (std::size_t i = 0; i < image.recordCount(); ++i) index.records_.push_back(image.record(i));
  // This keeps a pointer into the image bytes and makes no copy, so it is valid only while storage
  // holds them.
  index.keyBySegment_ = image.keyBySegment();
  index.keyCount_ = index.keys_.size();
}

int SegmentDataSet::locationOfCity(const Text& province, const Text& cityName) const {
  const std::vector<OfflineLocation>& locations = index.locations();
  // The search is linear and starts at 1, past the unknown location, so 0 can only mean no match.
  // The first match wins.
  for (std::size_t i = 1; i < locations.size(); ++i) {
    if (locations[i].province == province && locations[i].city == cityName) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

const std::vector<std::vector<std::uint32_t>>& SegmentDataSet::runsOfLocation() const {
  // call_once builds the table once even when many threads ask at the same time; every later call
  // returns the same vector.
  std::call_once(runsMade_, [&] {
    runsOfLocation_.assign(index.locations().size(), {});
    for (std::size_t i = 0; i < image.runCount(); ++i) {
      const SegmentRun run = image.run(i);
      // Runs the image rejects are left out of every location's list.
      if (!image.validRun(run)) continue;
      // The run's record is shifted by one to a record number, because locationOfRecord_ is
      // indexed by record number with [0] for none.
      runsOfLocation_[index.locationOfRecord_[run.record + 1u]].push_back(
          static_cast<std::uint32_t>(i));
    }
  });
  return runsOfLocation_;
}

Text offlineSegments(const Text& province, const Text& cityName) {
  const SegmentDataSet& set = data();
  const int location = set.locationOfCity(province, cityName);
  if (location == 0) return Text();
  const std::vector<std::uint32_t>& runs = set.runsOfLocation()[static_cast<std::size_t>(location)];
  // Each segment takes exactly 8 bytes, seven digits and a space, so the text is sized once and
  // then filled in place.
  std::size_t segments = 0;
  for (std::uint32_t r : runs) segments += set.image.run(r).count;

  Text text(segments * 8, ' ');
  char* out = text.data();
  for (std::uint32_t r : runs) {
    const SegmentRun run = set.image.run(r);
    // A run is consecutive: count up in the digits rather than format each
    // segment anew. Segments are seven digits and never pass 1999999.
    char item[8];
    std::to_chars(item, item + 7, run.first);
    item[7] = ' ';
    for (std::uint32_t k = 0; k < run.count; ++k) {
      std::memcpy(out, item, 8);
      out += 8;
      // This counts up in decimal with a carry. Example: 1300579 becomes 1300580, because digit 6
      // passes '9' and is reset to '0', then digit 5 goes from '7' to '8' and the loop stops.
      for (int d = 6; d >= 0 && ++item[d] > '9'; --d) item[d] = '0';
    }
  }
  return text;
}

std::string offlineCityGap(const Text& province, const Text& cityName) {
  const SegmentDataSet& set = data();
  const int location = set.locationOfCity(province, cityName);
  // A known city with at least one run has no gap to explain.
  if (location != 0 && !set.runsOfLocation()[static_cast<std::size_t>(location)].empty()) {
    return std::string();
  }
  // The gap table is UTF-8, so the GBK names are converted before they are compared.
  const std::string heading = gbkToUtf8(province);
  const std::string city = gbkToUtf8(cityName);
  for (const CityGap& gap : kGaps) {
    if (gap.heading == heading && (gap.city.empty() || gap.city == city)) {
      return std::string(gap.reason);
    }
  }
  // An unknown city and a known city without segments get different messages.
  if (location == 0) return "号段数据里没有“" + heading + " " + city + "”这个城市";
  return "号段数据里没有" + city + "的号段";
}

TextList offlineExtraCities(const Text& province) {
  const SegmentDataSet& set = data();
  TextList extra;
  const auto& locations = set.index.locations();
  // Locations from the header's directoryLocations on are the places the directory lacks, and they
  // are listed in the data's order.
  for (std::size_t i = set.image.header().directoryLocations; i < locations.size(); ++i) {
    if (locations[i].province == province) extra.push_back(locations[i].city);
  }
  return extra;
}

std::string offlineDataPlace(const SegmentRecord& record, const OfflineLocation& where) {
  std::string_view city = record.city;
  // A trailing 市 is dropped unless it is the whole name. For example, 杭州市 is compared as 杭州.
  if (city.ends_with("市"sv) && city.size() > "市"sv.size()) city.remove_suffix("市"sv.size());
  const std::string directoryCity = gbkToUtf8(where.city);
  // The same place under a longer or shorter name (阿拉善 is 阿拉善盟, 林芝
  // is 林芝地区) is not another place.
  if (city.empty() || directoryCity.empty() || directoryCity.starts_with(city) ||
      city.starts_with(directoryCity)) {
    return std::string();
  }
  return std::string(city);
}

const OfflineLocationIndex& offlineLocationIndex() {
  // This returns a reference into the set in use now. Such a set is never freed, so the reference
  // outlives any later switch.
  return data().index;
}

}  // namespace haoduan
