// Offline segment source: the seven-digit mobile segments of one city of the
// region directory, from the segment data in use (segment_data.h). It stands
// in for the segment site when that cannot be reached, and it places numbers
// for lookup and carriers.
//
// A city of the directory (heading and name, GBK) is matched to the data's
// places (province and city, as the data writes them) by three rules:
//   - the data's province is the heading without 省 (黑龙江, 内蒙古, 广西
//     ... are written alike); under 直辖市 the city is the municipality;
//   - the data's city is the directory's name, or one of the other names
//     under which the data lists the city or its seat (巴音郭楞 is 巴州 and
//     库尔勒, 湘西 is 吉首, 重庆's districts 万州, 涪陵 and 黔江 are 重庆);
//   - a place of the data that no directory city takes (泉州, 许昌, 马鞍山,
//     中卫 ...) is a city of its own under its province's heading: the
//     province's segments are never lost because the directory lacks a city.
//
// Every routine may be called from any thread at once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "offline/segment_file.h"
#include "text/text.h"

namespace haoduan {

// The city's segments in ascending order, each followed by one space
// ("1300571 1300572 "), the same form the harvester returns. The empty text
// for an unknown heading, an unknown city, or a city the data has no segment
// for (offlineCityGap says why).
Text offlineSegments(const Text& province, const Text& cityName);

// Why the data has no segments for a city of the directory (UTF-8), e.g.
// "号段数据把海南省的号码都记在海口和三亚名下"; empty where it has some.
std::string offlineCityGap(const Text& province, const Text& cityName);

// The cities (GBK) the data has under a heading that the directory lacks, in
// the data's order; offlineSegments answers for them as for any city.
TextList offlineExtraCities(const Text& province);

// --- Reverse lookups: where the data puts one segment.

// A place named the way the region directory names cities (GBK): the heading
// and city under which offlineSegments lists the place's segments ("直辖市",
// "北京"; "福建省", "泉州" for a city the directory lacks). Both empty for
// the unknown location.
struct OfflineLocation {
  Text province;
  Text city;
  bool operator==(const OfflineLocation&) const = default;
};

// The reverse of offlineSegments over the whole data, dense so that looking
// up millions of numbers costs one read of a large array each. Read-only;
// any thread.
class OfflineLocationIndex {
 public:
  static constexpr std::uint32_t kFirstSegment = kFirstMobileSegment;
  static constexpr std::uint32_t kLastSegment = kLastMobileSegment;

  // The location of a seven-digit segment as an index into locations(); 0
  // where the data knows no city for it (or it is outside the mobile range).
  int locationOf(std::uint32_t segment) const {
    return locationOfRecord_[keys_[keyOf(segment)].record];
  }
  // Whether the data holds the segment at all.
  bool contains(std::uint32_t segment) const { return keyOf(segment) != 0; }
  // The segment's own carrier; unknown where the data lacks the segment.
  SegmentCarrier carrierOf(std::uint32_t segment) const { return keys_[keyOf(segment)].carrier; }
  // The segment's record (place, postcode, area code); null where the data
  // lacks the segment.
  const SegmentRecord* recordOf(std::uint32_t segment) const {
    return recordByNumber(recordNumberOf(segment));
  }
  // Records by number, for tables keyed by record: 1 and up, 0 for none.
  int recordNumberOf(std::uint32_t segment) const { return keys_[keyOf(segment)].record; }
  std::size_t recordNumbers() const { return locationOfRecord_.size(); }
  int locationOfRecordNumber(int number) const {
    return locationOfRecord_[static_cast<std::size_t>(number)];
  }
  const SegmentRecord* recordByNumber(int number) const {
    return number == 0 ? nullptr : &records_[static_cast<std::size_t>(number - 1)];
  }

  // Each segment's record and carrier together as one small number (0 for a
  // segment the data lacks): one read answers a segment whole, for tables
  // keyed by it.
  struct Key {
    std::uint16_t record;  // record number, 0 for none
    SegmentCarrier carrier;
  };
  int keyOf(std::uint32_t segment) const {
    if (segment < kFirstSegment || segment > kLastSegment) return 0;
    // Bounded: an entry a damaged image names beyond the keys is no entry.
    const std::uint16_t key = keyBySegment_[segment - kFirstSegment];
    return key < keyCount_ ? key : 0;
  }
  const std::vector<Key>& keys() const { return keys_; }
  // Every location, [0] being the unknown one.
  const std::vector<OfflineLocation>& locations() const { return locations_; }

 private:
  friend struct SegmentDataSet;
  std::vector<OfflineLocation> locations_;
  std::vector<std::uint16_t> locationOfRecord_;  // by record number; [0] = 0
  std::vector<Key> keys_;                        // [0]: no record, unknown carrier
  // Where the data lies, compiled in or mapped: never copied.
  const std::uint16_t* keyBySegment_ = nullptr;
  std::size_t keyCount_ = 0;
  std::vector<SegmentRecord> records_;
};

// The data's own name of a place where the directory folds it into another
// city (黔江 under 重庆, 吉首 under 湘西, 克州 under 克孜勒苏), UTF-8;
// empty where the directory's city is the data's place under the same or a
// longer or shorter name (杭州市 is 杭州, 阿拉善 is 阿拉善盟).
std::string offlineDataPlace(const SegmentRecord& record, const OfflineLocation& where);

// The index over the data in use now. It stays valid for the whole process,
// even after an import or reset switches to other data.
const OfflineLocationIndex& offlineLocationIndex();

}  // namespace haoduan
