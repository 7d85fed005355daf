/*
 * Reads and writes tables that map 7-digit mobile number segments to a place record and a carrier,
 * in three layouts: the binary phone.dat, a zip (.zdb) holding phone2region.db, and a
 * tab-separated text table. readSegmentFile picks a reader from the first bytes. Each reader
 * checks its layout, then feeds segments in ascending order to a TableBuilder, which checks them,
 * numbers each distinct record once and merges neighbouring segments into runs; finish then
 * enforces a minimum segment count and hands the table out. The zip path has its own DEFLATE
 * decoder and CRC-32 check. writePhoneDat and writeSegmentTsv expand the runs back into one entry
 * per segment.
 */
#include "offline/segment_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "text/utf8_text.h"

namespace haoduan {
namespace {

using namespace std::string_view_literals;

// Indexed by the SegmentCarrier value, so a carrier's number is its position here; entry 0 is also
// the name segmentCarrierName falls back to.
constexpr std::array<std::string_view, kSegmentCarrierCount> kCarrierNames{
    "未知"sv,     "移动"sv,     "联通"sv, "电信"sv,    "电信虚拟"sv,
    "联通虚拟"sv, "移动虚拟"sv, "广电"sv, "广电虚拟"sv};

// Linear search by exact bytes; on a miss `*out` is left untouched and false comes back.
bool carrierByName(std::string_view name, SegmentCarrier* out) {
  for (int i = 0; i < kSegmentCarrierCount; ++i) {
    if (kCarrierNames[static_cast<std::size_t>(i)] == name) {
      *out = static_cast<SegmentCarrier>(i);
      return true;
    }
  }
  return false;
}

// The carrier names `segments --long` prints besides the short ones.
bool carrierByAnyName(std::string_view name, SegmentCarrier* out) {
  // The long form is one of the four base names with a fixed prefix. A prefixed name whose
  // remainder is not one of those four falls through to the exact lookup, which then fails.
  if (name.starts_with("中国"sv)) {
    const std::string_view rest = name.substr("中国"sv.size());
    if (rest == "移动"sv || rest == "联通"sv || rest == "电信"sv || rest == "广电"sv) {
      return carrierByName(rest, out);
    }
  }
  return carrierByName(name, out);
}

// Little-endian with no bounds check, so callers must have checked that `at + 4` fits. For
// example, bytes 01 02 03 04 give 0x04030201.
std::uint32_t readU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Little-endian, like readU32; callers check that `at + 2` fits.
std::uint16_t readU16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Writes the little-endian order that readU32 reads back.
void appendU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string num(std::uint64_t v) {
  return std::to_string(v);
}

// Always 8 upper-case digits, zero-padded: 0x1A gives "0000001A".
std::string hex8(std::uint32_t v) {
  char text[9];
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i, v >>= 4) text[i] = digits[v & 0xf];
  return std::string(text, 8);
}

// Caps the number of distinct records per table. The TSV reader also sizes its renumbering array
// by it, so no record id can reach past that array.
constexpr std::size_t kMostRecords = 7000;

bool isMobileSegment(std::uint32_t s) {
  return s >= kFirstMobileSegment && s <= kLastMobileSegment;
}

// Always returns at least one field: empty text gives one empty field, "a||b" gives "a", "", "b",
// and a trailing separator gives a trailing empty field.
std::vector<std::string_view> splitFields(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Collects segments in file order into runs, checking the order and the
// range, and gives each distinct record one number.
class TableBuilder {
 public:
  // The builder does not own `status`. Each failing call writes it and returns false, so a caller
  // returns `status` right after any false.
  TableBuilder(std::string_view layout, Status* status) : layout_(layout), status_(status) {}

  // A record by a key that is cheap to compare (its offset in the file), so
  // that each distinct record is split into fields only once.
  // The record already read at this key, if any: a file may point many
  // entries at one record, and each is then looked at once.
  bool known(std::uint64_t key, std::uint16_t* id, std::string_view* rest) const {
    auto found = byKey_.find(key);
    if (found == byKey_.end()) return false;
    *id = found->second.first;
    *rest = found->second.second;
    return true;
  }

  // Splits one record's text into exactly `fields` parts (4, or 5 when a carrier name ends it) and
  // returns the fifth part as `rest`. The cached `rest` views `text`, so that buffer must outlive
  // the builder. Two keys holding equal fields still get one number, through addRecord.
  bool recordOf(std::uint64_t key, std::string_view text, char separator, std::size_t fields,
                std::uint16_t* id, std::string_view* rest) {
    if (known(key, id, rest)) return true;
    std::vector<std::string_view> f = splitFields(text, separator);
    if (f.size() != fields) {
      return fail("记录“" + shortenedForMessage(text) + "”应有 " + num(fields) + " 项，却有 " +
                  num(f.size()) + " 项");
    }
    std::uint16_t number;
    if (!addRecord({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3])},
                   &number, "记录“" + shortenedForMessage(text) + "”")) {
      return false;
    }
    // With four fields there is no tail, so `rest` is empty.
    const std::string_view tail = fields == 5 ? f[4] : std::string_view();
    byKey_.emplace(key, std::make_pair(number, tail));
    *id = number;
    *rest = tail;
    return true;
  }

  // A record given whole; the same record twice gets the same number.
  // `where` names the record in a message.
  bool addRecord(SegmentRecord record, std::uint16_t* id, const std::string& where) {
    const std::pair<const char*, const std::string*> named[] = {{"省份", &record.province},
                                                                {"城市", &record.city},
                                                                {"邮编", &record.postcode},
                                                                {"区号", &record.areaCode}};
    for (const auto& [name, field] : named) {
      const Status checked = checkSegmentField(*field);
      if (!checked.ok()) return fail(where + "的" + name + checked.reason());
    }
    // Province is the one field that may not be empty; the other three may.
    if (record.province.empty()) return fail(where + "没有省份");
    // Joining with '|' cannot make two records collide, because checkSegmentField rejects '|' in
    // any field.
    std::string key =
        record.province + '|' + record.city + '|' + record.postcode + '|' + record.areaCode;
    auto same = byRecord_.find(key);
    if (same != byRecord_.end()) {
      *id = same->second;
      return true;
    }
    // Places are counties at most (some 3000): far more is no such data,
    // and the index numbers each record and carrier pair in 16 bits.
    if (table_.records.size() >= kMostRecords) {
      return fail("不同的地区记录太多（超过 " + num(kMostRecords) + " 条）");
    }
    *id = static_cast<std::uint16_t>(table_.records.size());
    byRecord_.emplace(std::move(key), *id);
    table_.records.push_back(std::move(record));
    return true;
  }

  // Segments must be in the mobile range and strictly increasing, so duplicates are rejected too.
  // A segment extends the last run only when it follows it directly with the same record and
  // carrier. For example, 1300000 and 1300001 with one record make one run with count 2, while
  // 1300003 starts a new run.
  bool add(std::uint32_t segment, std::uint16_t record, SegmentCarrier carrier) {
    if (!isMobileSegment(segment)) {
      return fail("号段 " + num(segment) + " 不是 13x 到 19x 开头的 7 位号段");
    }
    // The first segment has no predecessor to compare with.
    if (table_.segmentCount > 0 && segment <= last_) {
      return fail("号段没有按顺序排列：" + num(segment) + " 排在 " + num(last_) + " 之后");
    }
    if (!table_.runs.empty()) {
      SegmentRun& run = table_.runs.back();
      if (run.first + run.count == segment && run.record == record && run.carrier == carrier) {
        ++run.count;
        ++table_.segmentCount;
        last_ = segment;
        return true;
      }
    }
    table_.runs.push_back({segment, 1, record, carrier});
    ++table_.segmentCount;
    last_ = segment;
    return true;
  }

  // Must be the last call: the table is moved out, leaving the builder empty. Year and month are
  // set only here.
  Status finish(int year, int month, const SegmentFileLimits& limits, SegmentTable* out) {
    if (table_.segmentCount < limits.minSegments) {
      return failure("只有 " + num(table_.segmentCount) + " 个号段，不像完整的号段数据（至少应有 " +
                     num(limits.minSegments) + " 个）");
    }
    table_.year = year;
    table_.month = month;
    *out = std::move(table_);
    return Status();
  }

  // Always returns false, so bool methods can end with `return fail(...)`.
  bool fail(const std::string& what) {
    *status_ = Status::corruption(std::string(layout_) + "：" + what);
    return false;
  }
  // The Status-returning form for reader functions; it returns the same status that fail stored.
  Status failure(const std::string& what) {
    fail(what);
    return *status_;
  }

  // No bounds check; `id` must come from this builder's addRecord.
  const SegmentRecord& record(std::uint16_t id) const { return table_.records[id]; }

 private:
  std::string_view layout_;
  Status* status_;
  SegmentTable table_;
  // The last segment added, compared against to keep the order strictly ascending.
  std::uint32_t last_ = 0;
  // Record offset in the file, mapped to the record number and the text after the fourth field.
  std::unordered_map<std::uint64_t, std::pair<std::uint16_t, std::string_view>> byKey_;
  // The joined fields, mapped to the record number, so that equal records share one number.
  std::unordered_map<std::string, std::uint16_t> byRecord_;
};

// The two-digit year of phone.dat maps into this range by adding 2000.
bool validMonth(int year, int month) {
  return year >= 2000 && year <= 2099 && month >= 1 && month <= 12;
}

// ------------------------------------------------------------ DEFLATE

class BitReader {
 public:
  // Reads bits least-significant first, as DEFLATE packs them. Bytes are loaded only until `n`
  // bits are buffered, so fewer than 8 bits are ever left over. Past the end it returns 0 and sets
  // a sticky overrun flag that callers must check. bits(0) returns 0 without reading.
  explicit BitReader(std::string_view in) : in_(in) {}
  std::uint32_t bits(int n) {
    while (count_ < n) {
      if (pos_ >= in_.size()) {
        overrun_ = true;
        return 0;
      }
      buffer_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[pos_++])) << count_;
      count_ += 8;
    }
    const auto v = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return v;
  }
  // Stored blocks start on a byte boundary: the bits left of this byte go.
  void alignToByte() {
    // Because fewer than 8 bits remain buffered, they all belong to the byte already taken.
    // Dropping them leaves `pos_` at the next whole byte.
    buffer_ = 0;
    count_ = 0;
  }
  bool takeBytes(std::size_t n, std::string_view* out) {
    // Cannot underflow, since `pos_` never passes the input size.
    if (in_.size() - pos_ < n) return false;
    *out = in_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool overrun() const { return overrun_; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
  std::uint64_t buffer_ = 0;
  int count_ = 0;
  bool overrun_ = false;
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
  // Codes per length; `count[0]` counts unused symbols and is otherwise ignored.
  std::array<std::uint16_t, 16> count{};
  std::vector<std::uint16_t> symbols;

  // False for lengths that over-subscribe the code.
  bool build(const std::uint8_t* lengths, int n) {
    // `left` is the number of unused codes at each length. If it goes negative, the lengths
    // over-subscribe the code: lengths {1,1} leave 0, but {1,1,1} leave -1. Incomplete codes are
    // accepted.
    count.fill(0);
    for (int i = 0; i < n; ++i) ++count[lengths[i]];
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, 16> offset{};
    // `offset[len]` is where symbols of that length start, so `symbols` ends up sorted by length,
    // then by symbol value. That is the canonical code order.
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + count[len];
    symbols.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
      if (lengths[i] != 0) symbols[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    return true;
  }

  // Builds the code one bit at a time, most significant first. Codes of each length fill [first,
  // first + count), and `code >= first` holds throughout, so the index is never negative. For
  // example, with A of length 1 and B, C of length 2, the bits 1,1 give code 3 at length 2, where
  // first is 2, so the result is symbols[1 + 1] = C. Returns -1 when 15 bits match no code, or on
  // overrun.
  int decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.bits(1));
      const int c = count[len];
      if (code - first < c) return symbols[static_cast<std::size_t>(index + code - first)];
      index += c;
      first = (first + c) << 1;
      code <<= 1;
      if (in.overrun()) return -1;
    }
    return -1;
  }
};

// DEFLATE's length and distance tables. For example, length symbol 265 gives l = 8: base 11 plus 1
// extra bit, so a length of 11 or 12.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                      4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                      9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes one block's symbols until end-of-block (256). `out` holds everything decoded so far, so
// a distance may reach into earlier blocks but never before the start. Output is checked against
// `maxOutput` before every literal and copy.
bool inflateCodes(BitReader& in, const Huffman& lengths, const Huffman& distances, std::string* out,
                  std::size_t maxOutput) {
  for (;;) {
    const int symbol = lengths.decode(in);
    if (symbol < 0 || in.overrun()) return false;
    if (symbol < 256) {
      if (out->size() >= maxOutput) return false;
      out->push_back(static_cast<char>(symbol));
      continue;
    }
    if (symbol == 256) return true;
    const int l = symbol - 257;
    // Symbols 286 and 287 exist in the fixed code but carry no length.
    if (l >= 29) return false;
    const std::size_t length = kLengthBase[l] + in.bits(kLengthExtra[l]);
    const int d = distances.decode(in);
    if (d < 0 || d >= 30) return false;
    const std::size_t distance = kDistanceBase[d] + in.bits(kDistanceExtra[d]);
    if (in.overrun() || distance > out->size() || out->size() + length > maxOutput) return false;
    // Byte by byte: a copy may overlap what it writes.
    std::size_t from = out->size() - distance;
    // With distance 1 and length 4 after "a", each byte copies the one just written, giving
    // "aaaaa".
    for (std::size_t k = 0; k < length; ++k) out->push_back((*out)[from++]);
  }
}

// Reads the block header counts, then the code-length code. Its 3-bit lengths arrive in the order
// given by `kOrder`, and it decodes the literal and distance lengths as one sequence, so a repeat
// may cross from one into the other. The 320 slots cover the largest 286 + 30.
bool inflateDynamic(BitReader& in, std::string* out, std::size_t maxOutput) {
  static constexpr std::array<int, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int nlen = static_cast<int>(in.bits(5)) + 257;
  const int ndist = static_cast<int>(in.bits(5)) + 1;
  const int ncode = static_cast<int>(in.bits(4)) + 4;
  if (nlen > 286 || ndist > 30) return false;
  std::array<std::uint8_t, 320> lengths{};
  for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
  Huffman codeLengths;
  if (!codeLengths.build(lengths.data(), 19)) return false;
  lengths.fill(0);
  for (int i = 0; i < nlen + ndist;) {
    const int symbol = codeLengths.decode(in);
    if (symbol < 0 || in.overrun()) return false;
    // Symbols 0–15 are lengths. 16 repeats the previous length 3–6 times, 17 writes 3–10 zeros,
    // and 18 writes 11–138 zeros.
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.bits(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(in.bits(3));
    } else {
      repeat = 11 + static_cast<int>(in.bits(7));
    }
    // A repeat may not run past the declared counts.
    if (i + repeat > nlen + ndist) return false;
    while (repeat-- > 0) lengths[i++] = value;
  }
  if (lengths[256] == 0) return false;  // no end of block
  Huffman literal, distance;
  // The first `nlen` lengths make the literal/length code, and the next `ndist` make the distance
  // code.
  if (!literal.build(lengths.data(), nlen) || !distance.build(lengths.data() + nlen, ndist)) {
    return false;
  }
  return inflateCodes(in, literal, distance, out, maxOutput);
}

bool inflateFixed(BitReader& in, std::string* out, std::size_t maxOutput) {
  // The fixed codes are built once, on first use: literals 0–143 take 8 bits, 144–255 take 9,
  // 256–279 take 7 and 280–287 take 8, and all 30 distances take 5.
  static const std::pair<Huffman, Huffman> fixed = [] {
    std::array<std::uint8_t, 288> l{};
    for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<std::uint8_t, 30> d{};
    d.fill(5);
    std::pair<Huffman, Huffman> codes;
    codes.first.build(l.data(), 288);
    codes.second.build(d.data(), 30);
    return codes;
  }();
  return inflateCodes(in, fixed.first, fixed.second, out, maxOutput);
}

// ------------------------------------------------------------ zip

constexpr std::size_t kMaxDbBytes = std::size_t{64} << 20;

// Finds the end-of-directory record, walks the central directory to the first entry named exactly
// phone2region.db, and returns its bytes unpacked. The size, the method and the CRC-32 from the
// directory must all match.
Status unzipDb(std::string_view zip, std::string* db) {
  const std::string_view layout = ".zdb 文件";
  auto fail = [&](const std::string& what) {
    return Status::corruption(std::string(layout) + "：" + what);
  };
  // The end-of-directory record: in the last 22 bytes, or before a comment.
  if (zip.size() < 22) return fail("文件太短，不是完整的 zip 文件");
  std::size_t end = std::string_view::npos;
  // The zip comment can be at most 0xffff bytes, so the record starts no earlier than this.
  const std::size_t lowest = zip.size() > 22 + 0xffff ? zip.size() - 22 - 0xffff : 0;
  // Searches backwards from the last possible start: for a 100-byte file, `at` takes 78 first and
  // 0 last.
  for (std::size_t at = zip.size() - 22 + 1; at-- > lowest;) {
    if (readU32(zip, at) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string_view::npos) return fail("找不到 zip 的目录，文件可能被截断了");
  // In the end record, the directory size sits at +12 and its offset at +16.
  const std::uint32_t dirSize = readU32(zip, end + 12);
  const std::uint32_t dirOffset = readU32(zip, end + 16);
  if (dirOffset > end || dirSize > end - dirOffset) return fail("zip 目录的位置超出了文件");
  // The first entry named phone2region.db.
  std::size_t at = dirOffset;
  const std::size_t dirEnd = dirOffset + dirSize;
  // Each directory entry is 46 fixed bytes, then name, extra and comment. The walk stops at the
  // first entry without the directory signature.
  while (at + 46 <= dirEnd && readU32(zip, at) == 0x02014b50) {
    const std::uint16_t method = readU16(zip, at + 10);
    const std::uint32_t crc = readU32(zip, at + 16);
    const std::uint32_t packed = readU32(zip, at + 20);
    const std::uint32_t size = readU32(zip, at + 24);
    const std::size_t nameLength = readU16(zip, at + 28);
    // Extra field length plus comment length, both of which are skipped.
    const std::size_t extra = readU16(zip, at + 30) + std::size_t{readU16(zip, at + 32)};
    const std::uint32_t local = readU32(zip, at + 42);
    if (at + 46 + nameLength > dirEnd) break;
    const std::string_view name = zip.substr(at + 46, nameLength);
    at += 46 + nameLength + extra;
    if (name != "phone2region.db") continue;
    // Checked before `reserve`, so a forged size cannot make it allocate without bound.
    if (size > kMaxDbBytes) return fail("phone2region.db 大得不合理（" + num(size) + " 字节）");
    if (local + std::size_t{30} > zip.size() || readU32(zip, local) != 0x04034b50) {
      return fail("phone2region.db 的本地文件头不在文件里");
    }
    // The data starts after the local header's own name and extra lengths (at +26 and +28), which
    // need not equal the directory's.
    const std::size_t data = local + 30 + readU16(zip, local + 26) + readU16(zip, local + 28);
    if (data > zip.size() || packed > zip.size() - data) {
      return fail("phone2region.db 的压缩数据超出了文件，文件可能被截断了");
    }
    const std::string_view body = zip.substr(data, packed);
    std::string out;
    out.reserve(size);
    // Method 0 is stored and method 8 is deflate. The inflater is capped at the declared size, and
    // the size check below catches shorter output.
    if (method == 0) {
      out.assign(body);
    } else if (method == 8) {
      if (!inflateRaw(body, &out, size)) return fail("phone2region.db 的压缩数据已损坏，无法解压");
    } else {
      return fail("phone2region.db 用了不认识的压缩方式（" + num(method) + "）");
    }
    if (out.size() != size) {
      return fail("phone2region.db 解压后有 " + num(out.size()) + " 字节，zip 目录记的是 " +
                  num(size) + " 字节");
    }
    const std::uint32_t actual = crc32Of(out);
    if (actual != crc) {
      return fail("phone2region.db 的 CRC-32 校验不符（zip 记的是 " + hex8(crc) + "，算出的是 " +
                  hex8(actual) + "），文件已损坏");
    }
    *db = std::move(out);
    return Status();
  }
  // Also reached when the directory walk stops before finding the entry.
  return fail("zip 里没有 phone2region.db");
}

}  // namespace

std::string_view segmentCarrierName(SegmentCarrier carrier) {
  const auto i = static_cast<std::size_t>(carrier);
  // Any value outside the table gets the name at index 0.
  return i < kCarrierNames.size() ? kCarrierNames[i] : kCarrierNames[0];
}

// The reflected CRC-32 that zip uses (polynomial 0xEDB88320, start and final XOR all ones), driven
// by a table built once. For example, "123456789" gives CBF43926.
std::uint32_t crc32Of(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xffffffffu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

// Decodes blocks until one carries the final bit; block type 3 leaves `ok` false. `*out` is
// written only on success.
bool inflateRaw(std::string_view in, std::string* out, std::size_t maxOutput) {
  BitReader bits(in);
  std::string result;
  bool last = false;
  while (!last) {
    last = bits.bits(1) != 0;
    const std::uint32_t type = bits.bits(2);
    bool ok = false;
    if (type == 0) {
      bits.alignToByte();
      std::string_view header, stored;
      // A stored block has a 16-bit length and its ones' complement, then that many raw bytes.
      ok = bits.takeBytes(4, &header) && (readU16(header, 0) ^ readU16(header, 2)) == 0xffff &&
           bits.takeBytes(readU16(header, 0), &stored) &&
           result.size() + stored.size() <= maxOutput;
      if (ok) result.append(stored);
    } else if (type == 1) {
      ok = inflateFixed(bits, &result, maxOutput);
    } else if (type == 2) {
      ok = inflateDynamic(bits, &result, maxOutput);
    }
    if (!ok || bits.overrun()) return false;
  }
  *out = std::move(result);
  return true;
}

// Layout: 4 ASCII digits YYMM, a u32 index offset, NUL-ended records
// "province|city|postcode|areaCode", then 9-byte index entries (u32 segment, u32 record offset,
// carrier byte). The index must be in ascending segment order, because add enforces it.
Status readPhoneDat(std::string_view bytes, SegmentTable* out, const SegmentFileLimits& limits) {
  Status status;
  TableBuilder b("phone.dat 文件", &status);
  if (bytes.size() < 8) return b.failure("文件太短，没有文件头");
  int digits[4];
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9')
      return b.failure("文件头的版本不是 4 位数字（年月 YYMM）");
    digits[i] = bytes[i] - '0';
  }
  // For example, "2304" gives year 2023 and month 4.
  const int year = 2000 + digits[0] * 10 + digits[1];
  const int month = digits[2] * 10 + digits[3];
  if (!validMonth(year, month)) {
    return b.failure("文件头的版本 " + std::string(bytes.substr(0, 4)) + " 不是有效的年月");
  }
  const std::uint32_t indexStart = readU32(bytes, 4);
  if (indexStart < 8 || indexStart > bytes.size()) {
    return b.failure("索引的位置 " + num(indexStart) + " 超出了文件（文件只有 " +
                     num(bytes.size()) + " 字节）");
  }
  const std::size_t indexBytes = bytes.size() - indexStart;
  if (indexBytes % 9 != 0) {
    return b.failure("索引区有 " + num(indexBytes) + " 字节，不是 9 字节一条，文件可能被截断了");
  }
  const std::size_t entries = indexBytes / 9;
  // At most one entry per mobile segment, which bounds the loop before it starts.
  if (entries > kLastMobileSegment - kFirstMobileSegment + 1) {
    return b.failure("索引有 " + num(entries) + " 条，多于 13x 到 19x 号段的总数");
  }
  for (std::size_t e = 0; e < entries; ++e) {
    const std::size_t at = indexStart + e * 9;
    const std::uint32_t segment = readU32(bytes, at);
    const std::uint32_t offset = readU32(bytes, at + 4);
    const auto type = static_cast<unsigned char>(bytes[at + 8]);
    if (type >= kSegmentCarrierCount) {
      return b.failure("号段 " + num(segment) + " 的运营商类型 " + num(type) + " 不认识");
    }
    // The offset must land in the record area, between the header and the index.
    if (offset < 8 || offset >= indexStart) {
      return b.failure("号段 " + num(segment) + " 的记录位置 " + num(offset) + " 不在记录区里");
    }
    std::uint16_t record;
    std::string_view unused;
    if (!b.known(offset, &record, &unused)) {
      // The end is looked for only as far as a record may reach, so that a
      // huge record costs no more than a short one.
      const std::string_view area =
          bytes.substr(offset, std::min<std::size_t>(indexStart - offset, kLongestRecord + 1));
      const std::size_t nul = area.find('\0');
      if (nul == std::string_view::npos) {
        // A full-size window without a NUL means the record is too long. A shorter window means
        // the record area ended with no NUL.
        if (area.size() > kLongestRecord) {
          return b.failure("位置 " + num(offset) + " 的记录长于 " + num(kLongestRecord) +
                           " 字节，不是地区记录");
        }
        return b.failure("位置 " + num(offset) + " 的记录没有结束符");
      }
      // recordOf has already written `status`.
      if (!b.recordOf(offset, area.substr(0, nul), '|', 4, &record, &unused)) return status;
    }
    if (!b.add(segment, record, static_cast<SegmentCarrier>(type))) return status;
  }
  return b.finish(year, month, limits, out);
}

// Inside phone2region.db: a u32 CRC-32 of everything after it, a u32 version YYYYMMDD, then the
// u32 starts of the record area, the group table and the entry area, in that order. Each group
// covers 256 segments and points to its run of 5-byte entries: a low byte plus a u32 record
// offset. Each record is a length byte followed by five '|' fields, with the carrier name last.
Status readZdb(std::string_view bytes, SegmentTable* out, const SegmentFileLimits& limits) {
  std::string db;
  if (Status unzipped = unzipDb(bytes, &db); !unzipped.ok()) return unzipped;
  Status status;
  TableBuilder b(".zdb 文件", &status);
  if (db.size() < 20) return b.failure("phone2region.db 太短，没有文件头");
  const std::uint32_t crc = readU32(db, 0);
  const std::uint32_t actual = crc32Of(std::string_view(db).substr(4));
  if (crc != actual) {
    return b.failure("phone2region.db 的 CRC-32 校验不符（文件头记的是 " + hex8(crc) +
                     "，算出的是 " + hex8(actual) + "），数据已损坏");
  }
  const std::uint32_t version = readU32(db, 4);
  // For example, 20230401 gives year 2023 and month 4.
  const int year = static_cast<int>(version / 10000);
  const int month = static_cast<int>(version / 100 % 100);
  if (!validMonth(year, month)) return b.failure("数据版本 " + num(version) + " 不是有效的日期");
  const std::uint32_t records = readU32(db, 8);
  const std::uint32_t second = readU32(db, 12);
  const std::uint32_t first = readU32(db, 16);
  if (records < 20 || records > second || second > first || first > db.size()) {
    return b.failure("文件头里各区的位置（" + num(records) + "、" + num(second) + "、" +
                     num(first) + "）超出了文件或次序不对");
  }
  if ((first - second) % 4 != 0 || (db.size() - first) % 5 != 0) {
    return b.failure("索引区的长度不是整条，文件可能被截断了");
  }
  const std::size_t groups = (first - second) / 4;
  // Allows the groups that the mobile range needs when rounded up, plus one more, which bounds the
  // work before the loop.
  if (groups * 256 > (kLastMobileSegment - kFirstMobileSegment + 1) + 255 + 256) {
    return b.failure("二级索引有 " + num(groups) + " 条，多于 13x 到 19x 号段需要的");
  }
  std::uint32_t previous = first;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint32_t from = readU32(db, second + g * 4);
    // A group's entries run to the next group's start, and the last group's run to the end of db.
    const std::uint32_t to =
        g + 1 < groups ? readU32(db, second + (g + 1) * 4) : static_cast<std::uint32_t>(db.size());
    // Group starts may not go backwards, and each must sit on a whole 5-byte entry counted from
    // `first`.
    if (from < previous || to < from || to > db.size() || (from - first) % 5 != 0) {
      return b.failure("二级索引第 " + num(g + 1) + " 条的位置 " + num(from) + " 不对");
    }
    previous = from;
    for (std::uint32_t at = from; at < to; at += 5) {
      const auto low = static_cast<unsigned char>(db[at]);
      const std::uint32_t offset = readU32(db, at + 1);
      // A segment beyond the range, from a surplus group, is then rejected by add.
      const auto segment = static_cast<std::uint32_t>(kFirstMobileSegment + g * 256 + low);
      // The whole record, including its length byte, must lie in the record area before the group
      // table.
      if (offset < records || offset >= second ||
          offset + 1 + static_cast<unsigned char>(db[offset]) > second) {
        return b.failure("号段 " + num(segment) + " 的记录位置 " + num(offset) + " 不在记录区里");
      }
      std::uint16_t record;
      std::string_view carrierText;
      SegmentCarrier carrier;
      if (!b.recordOf(
              offset,
              std::string_view(db).substr(offset + 1, static_cast<unsigned char>(db[offset])), '|',
              5, &record, &carrierText)) {
        return status;
      }
      // The carrier must be a short name; the long forms are accepted only in TSV.
      if (!carrierByName(carrierText, &carrier)) {
        return b.failure("号段 " + num(segment) + " 的运营商“" + std::string(carrierText) +
                         "”不认识");
      }
      if (!b.add(segment, record, carrier)) return status;
    }
  }
  return b.finish(year, month, limits, out);
}

Status readSegmentTsv(std::string_view bytes, SegmentTable* out, const SegmentFileLimits& limits) {
  // Records are checked and numbered in line order as read (`lines`), then
  // numbered again in segment order (`b`), as the other layouts number them:
  // one table has one form, whichever layout it came in.
  Status status;
  TableBuilder lines("号段表（TSV）文件", &status);
  TableBuilder b("号段表（TSV）文件", &status);
  // A UTF-8 byte-order mark is dropped before the whole file is checked as UTF-8.
  if (bytes.starts_with("\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
  if (!isStrictUtf8(bytes)) {
    return b.failure("文件不是 UTF-8 编码的文字（也许是 GBK）：请另存为 UTF-8 后再导入");
  }
  struct Entry {
    std::uint32_t segment;
    // The line is kept only to name both lines when a segment appears twice.
    std::uint32_t line;
    std::uint16_t record;
    SegmentCarrier carrier;
  };
  std::vector<Entry> entries;
  int year = 0, month = 0;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines holding only spaces and tabs are skipped.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (line[0] == '#') {
      const std::size_t v = line.find("data version ");
      // 13 is the length of "data version ". For example, "# data version 20230401" gives year
      // 2023 and month 4. A later version line overrides an earlier one; with none, year and month
      // stay 0.
      if (v != std::string_view::npos && line.size() >= v + 13 + 8) {
        const std::string_view date = line.substr(v + 13, 8);
        if (std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          year = std::stoi(std::string(date.substr(0, 4)));
          month = std::stoi(std::string(date.substr(4, 2)));
          if (!validMonth(year, month)) {
            return b.failure("第 " + num(lineNumber) + " 行的数据版本 " + std::string(date) +
                             " 不是有效的日期");
          }
        }
      }
      continue;
    }
    // The column header is skipped wherever it appears.
    if (line.starts_with("segment\t")) continue;
    const std::vector<std::string_view> f = splitFields(line, '\t');
    const std::string where = "第 " + num(lineNumber) + " 行";
    if (f.size() != 6 && f.size() != 7) {
      return b.failure(where + "应有 6 列（或 segments --long 的 7 列），却有 " + num(f.size()) +
                       " 列");
    }
    std::uint32_t segment = 0;
    // Only exactly seven characters that parse completely as an unsigned number pass; a sign or a
    // stray character fails.
    const auto parsed = std::from_chars(f[0].data(), f[0].data() + f[0].size(), segment);
    if (f[0].size() != 7 || parsed.ec != std::errc() || parsed.ptr != f[0].data() + f[0].size()) {
      return b.failure(where + "的号段“" + shortenedForMessage(f[0]) + "”不是 7 位数字");
    }
    SegmentCarrier carrier;
    if (!carrierByAnyName(f[3], &carrier)) {
      return b.failure(where + "的运营商“" + shortenedForMessage(f[3]) + "”不认识");
    }
    // Seven columns: a source column comes before area code and postcode.
    const std::size_t area = f.size() == 7 ? 5 : 4;
    std::uint16_t record;
    // Fields are checked here, before the segment range, so a line with both faults reports its
    // fields.
    if (!lines.addRecord(
            {std::string(f[1]), std::string(f[2]), std::string(f[area + 1]), std::string(f[area])},
            &record, where)) {
      return status;
    }
    if (!isMobileSegment(segment)) {
      return b.failure(where + "的号段 " + num(segment) + " 不是 13x 到 19x 开头的 7 位号段");
    }
    entries.push_back({segment, static_cast<std::uint32_t>(lineNumber), record, carrier});
  }
  // Lines may come in any order (say, the output of one `segments --long`
  // per province, one after another); each segment once.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& x, const Entry& y) { return x.segment < y.segment; });
  // Maps record numbers from `lines` to numbers in `b`, with -1 for not yet seen; `lines` cannot
  // number past kMostRecords.
  std::vector<int> renumbered(kMostRecords, -1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].segment == entries[i - 1].segment) {
      return b.failure("号段 " + num(entries[i].segment) + " 出现了两次（第 " +
                       num(entries[i - 1].line) + " 行和第 " + num(entries[i].line) + " 行）");
    }
    int& record = renumbered[entries[i].record];
    if (record < 0) {
      std::uint16_t id;
      if (!b.addRecord(lines.record(entries[i].record), &id, "")) return status;
      record = id;
    }
    if (!b.add(entries[i].segment, static_cast<std::uint16_t>(record), entries[i].carrier)) {
      return status;
    }
  }
  return b.finish(year, month, limits, out);
}

Status readSegmentFile(std::string_view bytes, SegmentTable* out, const SegmentFileLimits& limits) {
  // A zip local header signature means .zdb.
  if (bytes.starts_with("PK\x03\x04")) return readZdb(bytes, out, limits);
  // Text is told by its first line, after a byte-order mark and blank lines.
  std::string_view head = bytes;
  if (head.starts_with("\xEF\xBB\xBF"sv)) head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  head.remove_prefix(first == std::string_view::npos ? head.size() : first);
  // Text starts with a comment, the column header, or a tab right after a 7-digit segment.
  const bool text = !head.empty() && (head[0] == '#' || head.starts_with("segment\t") ||
                                      (head.size() > 7 && head[7] == '\t'));
  if (text) return readSegmentTsv(bytes, out, limits);
  // phone.dat is the one binary layout: its records end in NUL and its
  // offsets hold zero bytes, where text has none.
  if (bytes.substr(0, 1 << 16).find('\0') != std::string_view::npos) {
    return readPhoneDat(bytes, out, limits);
  }
  // Only the first 64 KiB, trimmed by utf8WholeBytes, are checked; the answer chooses between two
  // messages.
  if (!isStrictUtf8(bytes.substr(0, utf8WholeBytes(bytes.substr(0, 1 << 16))))) {
    return Status::invalidArgument(
        "认不出文件的格式，文件也不是 UTF-8 编码的文字（也许是 GBK）：应是 phone.dat、"
        ".zdb（phone2region）或本程序的号段表（UTF-8 的 TSV）");
  }
  return Status::invalidArgument(
      "认不出文件的格式：应是 phone.dat、.zdb（phone2region）或本程序的号段表（TSV）");
}

// Rejects text that is not UTF-8, is over kLongestField bytes, or contains a C0 control, DEL or
// '|'. Barring '|' keeps the joined records splittable, and barring tab and newline keeps TSV
// columns and lines intact.
Status checkSegmentField(std::string_view field) {
  if (!isStrictUtf8(field)) {
    return Status::corruption("不是 UTF-8 编码的文字（也许文件是 GBK 编码的）");
  }
  if (field.size() > kLongestField) {
    return Status::corruption("“" + shortenedForMessage(field) + "”太长（多于 " +
                              num(kLongestField) + " 字节）");
  }
  for (char c : field) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return Status::corruption("“" + shortenedForMessage(field) + "”含有控制字符（如换行、ESC）");
    }
    if (c == '|') return Status::corruption("“" + shortenedForMessage(field) + "”含有“|”");
  }
  return Status();
}

std::string writePhoneDat(const SegmentTable& table) {
  std::string out;
  // For example, 2023 and month 4 give 2304, written out as the four digits "2304".
  const int yymm = table.year % 100 * 100 + table.month;
  for (int div = 1000; div > 0; div /= 10) out.push_back(static_cast<char>('0' + yymm / div % 10));
  // A placeholder for the index offset; it is patched at the start of the index.
  appendU32(out, 0);  // the index offset, known once the records are written
  std::vector<std::uint32_t> offsets;
  // Records go out in table order, one offset each, and each index entry points at its run's
  // record.
  for (const SegmentRecord& r : table.records) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out += r.province + '|' + r.city + '|' + r.postcode + '|' + r.areaCode;
    out.push_back('\0');
  }
  const auto indexStart = static_cast<std::uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((indexStart >> (8 * i)) & 0xff);
  out.reserve(out.size() + table.segmentCount * 9);
  // Runs are expanded back to one 9-byte entry per segment, in run order, which keeps ascending
  // order.
  for (const SegmentRun& run : table.runs) {
    for (std::uint32_t k = 0; k < run.count; ++k) {
      appendU32(out, run.first + k);
      appendU32(out, offsets[run.record]);
      out.push_back(static_cast<char>(run.carrier));
    }
  }
  return out;
}

std::string writeSegmentTsv(const SegmentTable& table) {
  // The day is always 1: 2023 and month 4 give "20230401", which readSegmentTsv reads back.
  const std::string version = num(static_cast<std::uint64_t>(table.year) * 10000 +
                                  static_cast<std::uint64_t>(table.month) * 100 + 1);
  std::string out = "# data version " + version + "\n" +
                    "segment\tprovince\tcity\tcarrier\tarea_code\tpostcode\n";
  for (const SegmentRun& run : table.runs) {
    const SegmentRecord& r = table.records[run.record];
    // The carrier is written by its short name, and the area code comes before the postcode,
    // matching the header line.
    const std::string tail = "\t" + r.province + "\t" + r.city + "\t" +
                             std::string(segmentCarrierName(run.carrier)) + "\t" + r.areaCode +
                             "\t" + r.postcode + "\n";
    for (std::uint32_t k = 0; k < run.count; ++k) out += num(run.first + k) + tail;
  }
  return out;
}

}  // namespace haoduan
