// The segment data prepared for use: one flat block holding everything the
// offline source reads (the dense segment index, the places mapped onto the
// region directory, the records and runs), so a process uses it where it
// lies instead of decoding and indexing the data at each start. The
// built-in data's image is made at build time and compiled in as constant
// data; an import stores the image of the user's data beside the data and
// later processes map it.
//
// Layout: a fixed header, then sections of little-endian words (the
// programs run on little-endian machines only), each 8-byte aligned. The
// header carries a format version, the size, a checksum of every byte of the
// image (header included, the checksum itself taken as 0), the size and stamp
// of the data file it was made from (0 for none), and
// a fingerprint of the directory and the rules that placed the data: an
// image another build made, a damaged one or one of other data is told
// apart from a good one.
//
// Internal to this folder and its tests. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "offline/segment_file.h"
#include "text/status.h"

namespace haoduan {

namespace segment_image {

inline constexpr char kMagic[8] = {'H', 'D', 'S', 'E', 'G', 'I', 'M', 'G'};
inline constexpr std::uint32_t kVersion = 2;

struct Section {
  std::uint32_t offset;  // from the start of the image
  std::uint32_t count;   // items
};

struct StringRef {
  std::uint32_t offset;  // into the strings section
  std::uint32_t size;
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t size;        // the whole image
  std::uint64_t checksum;    // of the whole image, this field taken as 0
  std::uint64_t sourceSize;  // the data file it was made from; 0 for none
  std::int64_t sourceTime;   // that file's stamp mark: modification time and identity
  std::uint32_t fingerprint;
  std::int32_t year;
  std::int32_t month;
  std::uint32_t segmentCount;
  std::uint32_t citiesCovered;
  std::uint32_t unplacedSegments;
  std::uint32_t directoryLocations;  // locations below this are [0] and the directory's cities
  std::uint32_t reserved;
  Section keyBySegment;      // u16 per segment from kFirstMobileSegment
  Section keys;              // Key: u16 record number, u8 carrier, u8 0
  Section locationOfRecord;  // u16 per record number (0 = none)
  Section locations;         // 2 StringRef: heading, city (GBK)
  Section records;           // 4 StringRef: province, city, postcode, area code (UTF-8)
  Section runs;              // Run
  Section unplacedNames;     // StringRef (UTF-8)
  Section strings;           // bytes
};

struct Key {
  std::uint16_t record;
  std::uint8_t carrier;
  std::uint8_t zero;
};

struct Run {
  std::uint32_t first;
  std::uint32_t count;
  std::uint16_t record;
  std::uint8_t carrier;
  std::uint8_t zero;
};

static_assert(sizeof(Header) == 136 && sizeof(Key) == 4 && sizeof(Run) == 12);

}  // namespace segment_image

// Builds the image of a table over the built-in region directory; the data
// file it was made from is named by its size and time (0, 0 for none).
std::string buildSegmentImage(const SegmentTable& table, std::uint64_t sourceSize = 0,
                              std::int64_t sourceTime = 0);

// Sets the data file an image was made from, and the checksum again.
void setSegmentImageSource(std::string* image, std::uint64_t sourceSize, std::int64_t sourceTime);

// A view of an image. Reads nothing until asked; the bytes must outlive it.
class SegmentImage {
 public:
  SegmentImage() = default;

  // Checks the bytes: the magic and version, the size, the checksum of all of
  // them (header included) before any other field is believed, every section
  // in bounds, every small table's references in bounds, and the
  // fingerprint against `fingerprint` (that of the built-in image); the
  // dense index and the runs are bounded where they are read.
  // Corruption with the reason (Chinese) for anything else. Only an image
  // made by this build at build time skips it (useTrusted).
  Status open(std::string_view bytes, std::uint32_t fingerprint);
  void useTrusted(std::string_view bytes);

  const segment_image::Header& header() const { return header_; }
  std::uint32_t fingerprint() const { return header_.fingerprint; }
  const std::uint16_t* keyBySegment() const {
    return reinterpret_cast<const std::uint16_t*>(at(header_.keyBySegment));
  }
  std::size_t keyCount() const { return header_.keys.count; }
  segment_image::Key key(std::size_t i) const { return item<segment_image::Key>(header_.keys, i); }
  std::size_t recordCount() const { return header_.records.count; }
  SegmentRecord record(std::size_t i) const;
  std::uint16_t locationOfRecord(std::size_t number) const {
    return item<std::uint16_t>(header_.locationOfRecord, number);
  }
  std::size_t locationCount() const { return header_.locations.count; }
  // Heading and city (GBK) of a location.
  std::pair<std::string_view, std::string_view> location(std::size_t i) const;
  std::size_t runCount() const { return header_.runs.count; }
  SegmentRun run(std::size_t i) const {
    const auto r = item<segment_image::Run>(header_.runs, i);
    return {r.first, r.count, r.record, static_cast<SegmentCarrier>(r.carrier)};
  }
  // Whether a run lies in the mobile range and names an existing record.
  bool validRun(const SegmentRun& run) const;
  std::vector<std::string> unplacedNames() const;
  // The data as a table (runs and records), for listing and export.
  SegmentTable table() const;

 private:
  const char* at(const segment_image::Section& s) const { return bytes_.data() + s.offset; }
  template <class T>
  T item(const segment_image::Section& s, std::size_t i) const {
    T value;
    __builtin_memcpy(&value, at(s) + i * sizeof(T), sizeof(T));
    return value;
  }
  std::string_view text(segment_image::StringRef ref) const {
    return std::string_view(at(header_.strings) + ref.offset, ref.size);
  }

  std::string_view bytes_;
  segment_image::Header header_{};
};

}  // namespace haoduan
