#include "offline/segment_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using namespace std::string_view_literals;
namespace si = segment_image;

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

// A bijective mix of 64 bits (MurmurHash3's finaliser): different inputs
// stay different.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

// Fletcher-style sums over 64-bit words in two interleaved lanes (a short
// tail zero-filled), each sum entering the result through a bijective mix:
// fast enough to run over a few MB at every start (a plain sum per lane is
// what keeps it so), and a damaged word, a single flipped bit included,
// shows in every bit of the result, not only in the high bits it touched.
std::uint64_t checksumOf(std::string_view bytes) {
  std::uint64_t a0 = 1, b0 = 0, a1 = 0, b1 = 0;
  std::size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    std::uint64_t w[2];
    std::memcpy(w, bytes.data() + i, 16);
    a0 += w[0];
    b0 += a0;
    a1 += w[1];
    b1 += a1;
  }
  for (; i < bytes.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, std::min<std::size_t>(8, bytes.size() - i));
    a0 += w;
    b0 += a0;
  }
  std::uint64_t h = bytes.size();
  for (std::uint64_t v : {a0, b0, a1, b1}) h = mixed(h ^ v);
  return h;
}

// The check of a whole image: the header (its own checksum taken as 0) and
// everything after it, so that no byte the reader trusts goes unchecked.
std::uint64_t imageChecksum(std::string_view image) {
  si::Header h;
  std::memcpy(&h, image.data(), sizeof h);
  h.checksum = 0;
  const std::uint64_t head =
      checksumOf(std::string_view(reinterpret_cast<const char*>(&h), sizeof h));
  return mixed(checksumOf(image.substr(sizeof h)) ^ mixed(head));
}

void sealImage(std::string* image) {
  const std::uint64_t sum = imageChecksum(*image);
  std::memcpy(image->data() + offsetof(si::Header, checksum), &sum, sizeof sum);
}

// The image's sections as they are written.
class Writer {
 public:
  Writer() { bytes_.resize(sizeof(si::Header)); }

  template <class T>
  si::Section add(const std::vector<T>& items) {
    align();
    const si::Section s{static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(items.size())};
    if (!items.empty()) {
      bytes_.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
    }
    return s;
  }
  si::StringRef text(std::string_view s) {
    const si::StringRef ref{static_cast<std::uint32_t>(strings_.size()),
                            static_cast<std::uint32_t>(s.size())};
    strings_ += s;
    return ref;
  }
  si::Section addStrings() {
    align();
    const si::Section s{static_cast<std::uint32_t>(bytes_.size()),
                        static_cast<std::uint32_t>(strings_.size())};
    bytes_ += strings_;
    align();
    return s;
  }
  std::string finish(si::Header header) {
    header.size = static_cast<std::uint32_t>(bytes_.size());
    std::memcpy(bytes_.data(), &header, sizeof header);
    sealImage(&bytes_);
    return std::move(bytes_);
  }

 private:
  void align() { bytes_.resize((bytes_.size() + 7) / 8 * 8, '\0'); }
  std::string bytes_;
  std::string strings_;
};

// What ties an image to the directory and rules of the build that made it.
std::uint32_t fingerprintOf(const std::vector<std::pair<Text, Text>>& directoryCities) {
  std::string text = "segment image " + std::to_string(si::kVersion) + "\n";
  for (const auto& [heading, city] : directoryCities) text += heading + "\t" + city + "\n";
  for (const CityAlias& a : kAliases) {
    text += std::string(a.heading) + "\t" + std::string(a.city) + "\t" + std::string(a.dataName);
    text += "\n";
  }
  return crc32Of(text);
}

// Where each record of the data lies: the directory's cities first, so that
// a place is named exactly as the lists name it, then the places the
// directory lacks, each a city of its own under its heading.
struct ImagePlaces {
  // (heading, city) GBK of every location; [0] is the unknown one.
  std::vector<std::pair<Text, Text>> locations = std::vector<std::pair<Text, Text>>(1);
  std::size_t directoryLocations = 0;
  std::uint32_t fingerprint = 0;
  // The location of each record, from 1; 0 for one no heading takes.
  std::vector<std::uint16_t> locationOfRecord;
};

ImagePlaces placeRecords(const SegmentTable& table) {
  const RegionDirectory& directory = RegionDirectory::builtIn();
  std::vector<std::string> headings;
  for (const Text& h : directory.provinces()) headings.push_back(gbkToUtf8(h));

  ImagePlaces p;
  // (data province, data city) -> location.
  std::map<std::pair<std::string, std::string>, int> byDataName;
  auto addLocation = [&](const Text& heading, const Text& city) {
    p.locations.emplace_back(heading, city);
    return static_cast<int>(p.locations.size() - 1);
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
  p.directoryLocations = p.locations.size();
  p.fingerprint =
      fingerprintOf(std::vector<std::pair<Text, Text>>(p.locations.begin() + 1, p.locations.end()));

  p.locationOfRecord.assign(table.records.size() + 1, 0);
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
      const std::string heading = headingOf(province, headings);
      if (heading.empty() || cityName.empty()) continue;
      id = addLocation(utf8ToGbk(heading), utf8ToGbk(cityName));
      byDataName.emplace(std::make_pair(province, std::string(cityName)), id);
    }
    p.locationOfRecord[r + 1] = static_cast<std::uint16_t>(id);
  }
  return p;
}

// The lookup keys (record and carrier pairs), each segment's key, the runs,
// and the places no heading takes by how many segments they hold.
struct ImageKeys {
  std::vector<si::Key> keys{si::Key{0, 0, 0}};
  std::vector<std::uint16_t> keyBySegment =
      std::vector<std::uint16_t>(kLastMobileSegment - kFirstMobileSegment + 1, 0);
  std::vector<si::Run> runs;
  std::vector<bool> locationHasRuns;
  std::uint32_t unplacedSegments = 0;
  std::vector<std::pair<std::size_t, std::string>> unplacedByCount;
};

ImageKeys keyRuns(const SegmentTable& table, const ImagePlaces& places) {
  ImageKeys k;
  k.locationHasRuns.assign(places.locations.size(), false);
  // The key of each record and carrier pair, 0 until the pair is first seen.
  std::vector<std::uint16_t> keyOf((table.records.size() + 1) * kSegmentCarrierCount, 0);
  k.runs.reserve(table.runs.size());
  std::map<std::string, std::size_t> unplaced;
  for (const SegmentRun& run : table.runs) {
    const auto record = static_cast<std::uint16_t>(run.record + 1);
    std::uint16_t& key =
        keyOf[record * std::size_t{kSegmentCarrierCount} + static_cast<std::size_t>(run.carrier)];
    // Records are at most some thousands and carriers nine: their pairs
    // stay below 65536.
    if (key == 0) {
      key = static_cast<std::uint16_t>(k.keys.size());
      k.keys.push_back({record, static_cast<std::uint8_t>(run.carrier), 0});
    }
    const auto at = static_cast<std::size_t>(run.first - kFirstMobileSegment);
    std::fill_n(k.keyBySegment.begin() + static_cast<std::ptrdiff_t>(at), run.count, key);
    k.runs.push_back({run.first, run.count, run.record, static_cast<std::uint8_t>(run.carrier), 0});
    const std::uint16_t location = places.locationOfRecord[record];
    k.locationHasRuns[location] = true;
    if (location == 0) {
      k.unplacedSegments += run.count;
      const SegmentRecord& r = table.records[run.record];
      unplaced[r.province + (r.city.empty() ? " （没有城市）" : " " + r.city)] += run.count;
    }
  }
  for (const auto& [name, count] : unplaced) k.unplacedByCount.emplace_back(count, name);
  std::stable_sort(k.unplacedByCount.begin(), k.unplacedByCount.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  return k;
}

int citiesCovered(const ImagePlaces& places, const ImageKeys& keys) {
  int covered = 0;
  for (std::size_t l = 1; l < places.directoryLocations; ++l) {
    // A directory city listed twice counts where its first entry does.
    const auto first =
        std::find(places.locations.begin() + 1, places.locations.end(), places.locations[l]);
    if (keys.locationHasRuns[static_cast<std::size_t>(first - places.locations.begin())]) {
      ++covered;
    }
  }
  return covered;
}

}  // namespace

std::string buildSegmentImage(const SegmentTable& table, std::uint64_t sourceSize,
                              std::int64_t sourceTime) {
  ImagePlaces places = placeRecords(table);
  ImageKeys k = keyRuns(table, places);

  Writer w;
  si::Header h{};
  std::memcpy(h.magic, si::kMagic, sizeof h.magic);
  h.version = si::kVersion;
  h.sourceSize = sourceSize;
  h.sourceTime = sourceTime;
  h.fingerprint = places.fingerprint;
  h.year = table.year;
  h.month = table.month;
  h.segmentCount = static_cast<std::uint32_t>(table.segmentCount);
  h.citiesCovered = static_cast<std::uint32_t>(citiesCovered(places, k));
  h.unplacedSegments = k.unplacedSegments;
  h.directoryLocations = static_cast<std::uint32_t>(places.directoryLocations);
  std::vector<si::StringRef> locationRefs, recordRefs, unplacedRefs;
  for (const auto& [heading, city] : places.locations) {
    locationRefs.push_back(w.text(heading));
    locationRefs.push_back(w.text(city));
  }
  for (const SegmentRecord& r : table.records) {
    for (const std::string* field : {&r.province, &r.city, &r.postcode, &r.areaCode}) {
      recordRefs.push_back(w.text(*field));
    }
  }
  for (const auto& entry : k.unplacedByCount) unplacedRefs.push_back(w.text(entry.second));
  h.keyBySegment = w.add(k.keyBySegment);
  h.keys = w.add(k.keys);
  h.locationOfRecord = w.add(places.locationOfRecord);
  h.locations = w.add(locationRefs);
  h.locations.count /= 2;
  h.records = w.add(recordRefs);
  h.records.count /= 4;
  h.runs = w.add(k.runs);
  h.unplacedNames = w.add(unplacedRefs);
  h.strings = w.addStrings();
  return w.finish(h);
}

void setSegmentImageSource(std::string* image, std::uint64_t sourceSize, std::int64_t sourceTime) {
  si::Header h;
  std::memcpy(&h, image->data(), sizeof h);
  h.sourceSize = sourceSize;
  h.sourceTime = sourceTime;
  std::memcpy(image->data(), &h, sizeof h);
  sealImage(image);
}

void SegmentImage::useTrusted(std::string_view bytes) {
  bytes_ = bytes;
  std::memcpy(&header_, bytes.data(), sizeof header_);
}

Status SegmentImage::open(std::string_view bytes, std::uint32_t fingerprint) {
  si::Header h;
  if (bytes.size() < sizeof h) {
    return Status::corruption("只有 " + std::to_string(bytes.size()) + " 字节，不完整");
  }
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, si::kMagic, sizeof h.magic) != 0) {
    return Status::corruption("不是号段索引文件");
  }
  if (h.version != si::kVersion) return Status::corruption("是别的版本的程序做的");
  if (h.size != bytes.size()) {
    return Status::corruption("大小不对（应有 " + std::to_string(h.size) + " 字节）");
  }
  // Before any other field is believed: every byte, header included.
  if (imageChecksum(bytes) != h.checksum) return Status::corruption("校验和不对，文件已损坏");
  if (h.fingerprint != fingerprint) return Status::corruption("是别的版本的程序做的");
  // Every section inside the image, then every reference inside its target.
  const auto fits = [&](const si::Section& s, std::size_t itemSize) {
    return s.offset >= sizeof h && s.offset % 8 == 0 && s.offset <= bytes.size() &&
           s.count <= (bytes.size() - s.offset) / itemSize;
  };
  bool ok = fits(h.keyBySegment, 2) && fits(h.keys, sizeof(si::Key)) &&
            fits(h.locationOfRecord, 2) && fits(h.locations, 2 * sizeof(si::StringRef)) &&
            fits(h.records, 4 * sizeof(si::StringRef)) && fits(h.runs, sizeof(si::Run)) &&
            fits(h.unplacedNames, sizeof(si::StringRef)) && fits(h.strings, 1) &&
            h.keyBySegment.count == kLastMobileSegment - kFirstMobileSegment + 1 &&
            h.keys.count >= 1 && h.locationOfRecord.count == h.records.count + 1 &&
            h.locations.count >= 1 && h.directoryLocations <= h.locations.count &&
            h.locations.count <= 65536;
  bytes_ = bytes;
  header_ = h;
  const auto textFits = [&](si::StringRef r) {
    return r.offset <= h.strings.count && r.size <= h.strings.count - r.offset;
  };
  const auto refsFit = [&](const si::Section& s, std::size_t perItem) {
    for (std::size_t i = 0; ok && i < s.count * perItem; ++i) {
      ok = textFits(item<si::StringRef>(s, i));
    }
  };
  if (ok) refsFit(h.locations, 2);
  if (ok) refsFit(h.records, 4);
  if (ok) refsFit(h.unplacedNames, 1);
  for (std::size_t i = 0; ok && i < h.keys.count; ++i) {
    const si::Key k = key(i);
    ok = k.record <= h.records.count && k.carrier < kSegmentCarrierCount;
  }
  for (std::size_t i = 0; ok && i < h.locationOfRecord.count; ++i) {
    ok = locationOfRecord(i) < h.locations.count;
  }
  // The large sections, the dense index and the runs, are not walked here
  // (the checksum shows damage); their readers bound every entry instead
  // (keyOf, validRun).
  if (!ok) {
    bytes_ = {};
    header_ = {};
    return Status::corruption("内容对不上，文件已损坏");
  }
  return Status();
}

SegmentRecord SegmentImage::record(std::size_t i) const {
  SegmentRecord r;
  std::string* fields[] = {&r.province, &r.city, &r.postcode, &r.areaCode};
  for (std::size_t f = 0; f < 4; ++f) {
    *fields[f] = std::string(text(item<si::StringRef>(header_.records, i * 4 + f)));
  }
  return r;
}

std::pair<std::string_view, std::string_view> SegmentImage::location(std::size_t i) const {
  return {text(item<si::StringRef>(header_.locations, i * 2)),
          text(item<si::StringRef>(header_.locations, i * 2 + 1))};
}

std::vector<std::string> SegmentImage::unplacedNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < header_.unplacedNames.count; ++i) {
    names.emplace_back(text(item<si::StringRef>(header_.unplacedNames, i)));
  }
  return names;
}

bool SegmentImage::validRun(const SegmentRun& r) const {
  return r.first >= kFirstMobileSegment && r.first <= kLastMobileSegment && r.count >= 1 &&
         r.count <= kLastMobileSegment + 1 - r.first && r.record < header_.records.count &&
         static_cast<int>(r.carrier) < kSegmentCarrierCount;
}

SegmentTable SegmentImage::table() const {
  SegmentTable t;
  t.year = header_.year;
  t.month = header_.month;
  t.records.reserve(recordCount());
  for (std::size_t i = 0; i < recordCount(); ++i) t.records.push_back(record(i));
  t.runs.reserve(runCount());
  for (std::size_t i = 0; i < runCount(); ++i) {
    const SegmentRun r = run(i);
    if (validRun(r) && (t.runs.empty() || t.runs.back().first + t.runs.back().count <= r.first)) {
      t.runs.push_back(r);
      t.segmentCount += r.count;
    }
  }
  return t;
}

}  // namespace haoduan
