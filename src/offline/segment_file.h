// Segment data files: the seven-digit mobile segments with the place and
// carrier each was allocated to, read from the three layouts users find them
// in, checked for damage, and written back in one of them.
//
//   - phone.dat, the layout many public lookup libraries share: 4 ASCII
//     digits of version (YYMM), the little-endian int32 offset of the first
//     index entry, records "province|city|postcode|area code" each ending in
//     NUL, then 9-byte index entries sorted by segment (int32 segment, int32
//     record offset, one byte of carrier type);
//   - .zdb, a zip holding phone2region.db: five little-endian int32 (CRC-32 of
//     the rest, version YYYYMMDD, record area, second-level index, first-level
//     index), records of one length byte and "province|city|postcode|area
//     code|carrier", a second-level index of int32 offsets per 256 segments
//     counted from 1300000, and first-level entries of one low byte and an
//     int32 record offset;
//   - this project's TSV, UTF-8 (a byte-order mark is skipped): lines of
//     "segment<TAB>province<TAB>city<TAB>carrier<TAB>area code<TAB>postcode",
//     or the seven columns of `haoduan segments --long` (a source column
//     between carrier and area code, ignored); '#' comment lines, one of them
//     carrying "data version YYYYMMDD"; an optional heading line starting
//     "segment<TAB>"; blank lines. Segments may come in any order, each once.
//     Carriers are the short names (移动, 联通虚拟 ...) or 中国移动, 中国联通,
//     中国电信, 中国广电.
//
// Every place field is checked: UTF-8, no control characters, no '|' (the
// stored layout's separator), at most kLongestField bytes; a phone.dat
// record is at most kLongestRecord bytes. Reading is linear in the file.
//
// Pure functions over bytes; no state, any thread. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/segment_facts.h"
#include "text/status.h"

namespace haoduan {

// The carrier a segment was allocated to, numbered as phone.dat numbers them.
enum class SegmentCarrier : std::uint8_t {
  unknown = 0,
  mobile = 1,
  unicom = 2,
  telecom = 3,
  telecomVirtual = 4,
  unicomVirtual = 5,
  mobileVirtual = 6,
  broadnet = 7,
  broadnetVirtual = 8,
};
inline constexpr int kSegmentCarrierCount = 9;

// The data's short name of a carrier: 移动, 联通, 电信, 广电, 移动虚拟, ...,
// 未知.
std::string_view segmentCarrierName(SegmentCarrier carrier);

struct SegmentRecord {
  std::string province;  // as the data writes it: 浙江, 北京, 内蒙古
  std::string city;      // 杭州, 北京, 巴州
  std::string postcode;
  std::string areaCode;
  bool operator==(const SegmentRecord&) const = default;
};

// Consecutive segments of one record and one carrier.
struct SegmentRun {
  std::uint32_t first;
  std::uint32_t count;
  std::uint16_t record;  // index into SegmentTable::records
  SegmentCarrier carrier;
  bool operator==(const SegmentRun&) const = default;
};

struct SegmentTable {
  int year = 0;  // 0 (and month 0) for a TSV that names no data version
  int month = 0;
  std::vector<SegmentRecord> records;
  std::vector<SegmentRun> runs;  // ascending, never overlapping
  std::size_t segmentCount = 0;
  bool operator==(const SegmentTable&) const = default;
};

// The longest place field (province, city, postcode, area code) in bytes,
// and the longest phone.dat record: far beyond any real name.
inline constexpr std::size_t kLongestField = 96;
inline constexpr std::size_t kLongestRecord = 255;

struct SegmentFileLimits {
  // Fewer segments than this is no whole country's data: most likely a
  // truncated or wrong file.
  std::size_t minSegments = 100000;
};

// Reads a file of any of the three layouts (told apart by their first bytes).
// A damaged file is corruption, a file of none of them invalidArgument; the
// reason (Chinese) names what is wrong and where. *out is unchanged unless ok.
Status readSegmentFile(std::string_view bytes, SegmentTable* out,
                       const SegmentFileLimits& limits = {});

Status readPhoneDat(std::string_view bytes, SegmentTable* out,
                    const SegmentFileLimits& limits = {});
Status readZdb(std::string_view bytes, SegmentTable* out, const SegmentFileLimits& limits = {});
Status readSegmentTsv(std::string_view bytes, SegmentTable* out,
                      const SegmentFileLimits& limits = {});

// The table in the phone.dat layout (what readPhoneDat reads back unchanged).
std::string writePhoneDat(const SegmentTable& table);

// The table as this project's TSV, with a "data version YYYYMM01" comment.
std::string writeSegmentTsv(const SegmentTable& table);

// Whether a place field can be taken: ok, or corruption with the reason
// ("“…”含有控制字符（如换行、ESC）").
Status checkSegmentField(std::string_view field);

// The CRC-32 of zip and gzip (polynomial 0xEDB88320).
std::uint32_t crc32Of(std::string_view bytes);

// Unpacks a raw DEFLATE stream (RFC 1951) into *out. False for a damaged
// stream, or once the output would pass maxOutput bytes.
bool inflateRaw(std::string_view in, std::string* out, std::size_t maxOutput);

}  // namespace haoduan
