/*
 * Checks that readSegmentFile recognises three layouts (phone.dat, tab-separated text, and a zip
 * holding phone2region.db) and reads each back to the same SegmentTable. Files are built in
 * memory: the library's writePhoneDat and writeSegmentTsv write smallTable, while makeDb and
 * makeZip assemble the database and its stored zip byte by byte with putU32 and appendU16. find
 * and expectSame compare tables segment by segment, so two tables that split their runs
 * differently still compare equal. The damage cases edit single bytes or append lines, then check
 * three things: a fragment of the error text, the Status kind, and that the output table is left
 * as it was. The later tests cover hand-written text, a huge record, long fields, the minimum
 * segment count, the CRC and the data file kept beside the sources.
 */
#include "offline/segment_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace haoduan {
namespace {

struct Found {
  const SegmentRecord* record = nullptr;
  SegmentCarrier carrier = SegmentCarrier::unknown;
};

// Linear scan over the runs, where each run covers segments first to first+count-1; a segment that
// no run covers gives a null record and the unknown carrier.
Found find(const SegmentTable& table, std::uint32_t segment) {
  for (const SegmentRun& run : table.runs) {
    if (segment >= run.first && segment < run.first + run.count) {
      return {&table.records[run.record], run.carrier};
    }
  }
  return {};
}

// A small table: three records, runs of every kind of carrier.
SegmentTable smallTable() {
  SegmentTable t;
  t.year = 2025;
  t.month = 3;
  t.records = {{"浙江", "杭州", "310000", "0571"},
               {"北京", "北京", "100000", "010"},
               {"广东", "佛山", "528000", "0757"}};
  // Eleven segments in seven runs. The first two runs touch (1300360 to 1300363) but point at
  // different records, so a reader must keep them apart; the test checks that the run count stays
  // at seven.
  t.runs = {{1300360, 3, 0, SegmentCarrier::unicom},
            {1300363, 1, 1, SegmentCarrier::unicom},
            {1621024, 2, 1, SegmentCarrier::mobileVirtual},
            {1671007, 1, 1, SegmentCarrier::unicomVirtual},
            {1701230, 1, 0, SegmentCarrier::telecom},
            {1920000, 2, 2, SegmentCarrier::broadnet},
            {1999999, 1, 0, SegmentCarrier::mobile}};
  for (const SegmentRun& r : t.runs) t.segmentCount += r.count;
  return t;
}

// The default limits refuse this eleven-segment table (see TooFewSegmentsIsNoWholeData); these let
// it through.
constexpr SegmentFileLimits kSmall{1};

// Little-endian write over four bytes that already exist; the caller must have sized the string.
void putU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void appendU32(std::string& s, std::uint32_t v) {
  s.append(4, '\0');
  putU32(s, s.size() - 4, v);
}
void appendU16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}

// phone2region.db of a table: records with carriers, both index levels, and
// the CRC of everything after it.
std::string makeDb(const SegmentTable& t) {
  // Twenty-byte header: CRC of everything after it at 0, a date stamp at 4 (2025 and 3 give
  // 20250301), then the record area's start (20) at 8 and two index offsets at 12 and 16, patched
  // once they are known.
  std::string db(20, '\0');
  putU32(db, 4, static_cast<std::uint32_t>(t.year * 10000 + t.month * 100 + 1));
  putU32(db, 8, 20);
  std::vector<std::uint32_t> offsetOfRun;
  for (const SegmentRun& run : t.runs) {
    const SegmentRecord& r = t.records[run.record];
    // Each run gets its own record text, because the carrier's name is the fifth field; runs
    // sharing a record therefore store it twice. The text is preceded by a one-byte length.
    const std::string text = r.province + "|" + r.city + "|" + r.postcode + "|" + r.areaCode + "|" +
                             std::string(segmentCarrierName(run.carrier));
    offsetOfRun.push_back(static_cast<std::uint32_t>(db.size()));
    db.push_back(static_cast<char>(text.size()));
    db += text;
  }
  const auto second = static_cast<std::uint32_t>(db.size());
  // Segments 1300000 to 1999999 fall into groups of 256, giving 699999 / 256 + 1 = 2735 groups.
  const std::uint32_t groups = (1999999 - 1300000) / 256 + 1;
  std::vector<std::string> entries(groups);
  for (std::size_t i = 0; i < t.runs.size(); ++i) {
    for (std::uint32_t k = 0; k < t.runs[i].count; ++k) {
      // Each entry is the low byte of the offset from 1300000 plus the record's four-byte offset.
      // For example, 1300360 gives offset 360, which goes to group 1 as byte 104.
      const std::uint32_t s = t.runs[i].first + k - 1300000;
      entries[s / 256].push_back(static_cast<char>(s % 256));
      appendU32(entries[s / 256], offsetOfRun[i]);
    }
  }
  // The table of group offsets, four bytes per group, sits at `second`; the group entries follow
  // at `first`. An empty group keeps the same offset as the next one.
  const std::uint32_t first = second + groups * 4;
  std::uint32_t at = first;
  for (const std::string& e : entries) {
    appendU32(db, at);
    at += static_cast<std::uint32_t>(e.size());
  }
  for (const std::string& e : entries) db += e;
  putU32(db, 12, second);
  putU32(db, 16, first);
  // The CRC is taken last, over bytes 4 to the end, so every patch above is covered by it.
  putU32(db, 0, crc32Of(std::string_view(db).substr(4)));
  return db;
}

// A zip of one stored (uncompressed) entry.
std::string makeZip(const std::string& name, const std::string& content) {
  const std::uint32_t crc = crc32Of(content);
  const auto size = static_cast<std::uint32_t>(content.size());
  std::string zip;
  appendU32(zip, 0x04034b50);
  appendU16(zip, 20);
  appendU16(zip, 0);
  appendU16(zip, 0);  // stored
  appendU32(zip, 0);  // time, date
  appendU32(zip, crc);
  appendU32(zip, size);
  appendU32(zip, size);
  appendU16(zip, static_cast<std::uint16_t>(name.size()));
  appendU16(zip, 0);
  zip += name + content;
  const auto directory = static_cast<std::uint32_t>(zip.size());
  appendU32(zip, 0x02014b50);
  appendU16(zip, 20);
  appendU16(zip, 20);
  appendU16(zip, 0);
  appendU16(zip, 0);
  appendU32(zip, 0);
  appendU32(zip, crc);
  appendU32(zip, size);
  appendU32(zip, size);
  appendU16(zip, static_cast<std::uint16_t>(name.size()));
  appendU16(zip, 0);
  appendU16(zip, 0);
  appendU16(zip, 0);
  appendU16(zip, 0);
  appendU32(zip, 0);
  appendU32(zip, 0);  // local header at 0
  zip += name;
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
  appendU32(zip, 0x06054b50);
  appendU32(zip, 0);
  appendU16(zip, 1);
  appendU16(zip, 1);
  appendU32(zip, directorySize);
  appendU32(zip, directory);
  appendU16(zip, 0);
  return zip;
}

// Walks every segment of want and looks it up in got, so only the coverage is compared, not the
// layout of runs or records. The ASSERT on segmentCount stops the walk when the counts already
// differ.
void expectSame(const SegmentTable& got, const SegmentTable& want) {
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  ASSERT_EQ(got.segmentCount, want.segmentCount);
  for (const SegmentRun& run : want.runs) {
    for (std::uint32_t k = 0; k < run.count; ++k) {
      const Found f = find(got, run.first + k);
      ASSERT_NE(f.record, nullptr) << run.first + k;
      EXPECT_EQ(*f.record, want.records[run.record]) << run.first + k;
      EXPECT_EQ(f.carrier, run.carrier) << run.first + k;
    }
  }
}

TEST(SegmentFile, EachLayoutReadsBackWhatWasWritten) {
  const SegmentTable t = smallTable();
  const std::vector<std::pair<const char*, std::string>> files = {
      {"phone.dat", writePhoneDat(t)},
      {"tsv", writeSegmentTsv(t)},
      {"zdb", makeZip("phone2region.db", makeDb(t))},
  };
  for (const auto& [layout, bytes] : files) {
    SCOPED_TRACE(layout);
    SegmentTable got;
    Status status;
    // Assigning inside the ASSERT keeps the status so its reason can be printed on failure.
    ASSERT_TRUE((status = readSegmentFile(bytes, &got, kSmall)).ok()) << status.reason();
    expectSame(got, t);
    // Consecutive segments of one record and carrier are one run.
    EXPECT_EQ(got.runs.size(), t.runs.size());
  }
}

struct Damage {
  const char* what;
  std::function<std::string()> file;
  const char* message;  // a part of the error
};

TEST(SegmentFile, DamageIsNamed) {
  const SegmentTable t = smallTable();
  const std::string dat = writePhoneDat(t);
  // The index offset is stored at bytes 4 to 7; the two low bytes are enough for a file this
  // small.
  const std::uint32_t index =
      static_cast<unsigned char>(dat[4]) | static_cast<unsigned char>(dat[5]) << 8;
  const std::string db = makeDb(t);
  const std::string tsv = writeSegmentTsv(t);
  // Takes the string by value, so each case edits its own copy and the originals stay intact for
  // the other cases.
  auto edited = [](std::string s, const std::function<void(std::string&)>& edit) {
    edit(s);
    return s;
  };
  const std::vector<Damage> cases = {
      // phone.dat
      {"dat truncated", [&] { return dat.substr(0, dat.size() - 4); }, "不是 9 字节一条"},
      {"dat short", [&] { return dat.substr(0, 6); }, "没有文件头"},
      {"dat version", [&] { return edited(dat, [](std::string& s) { s[2] = 'x'; }); },
       "不是 4 位数字"},
      {"dat month", [&] { return edited(dat, [](std::string& s) { s[2] = '1', s[3] = '3'; }); },
       "不是有效的年月"},
      {"dat index offset",
       [&] { return edited(dat, [](std::string& s) { putU32(s, 4, 1u << 30); }); }, "超出了文件"},
      {"dat unsorted",
       [&] { return edited(dat, [&](std::string& s) { putU32(s, index + 9, 1300000); }); },
       "没有按顺序排列"},
      {"dat segment range",
       [&] { return edited(dat, [&](std::string& s) { putU32(s, index, 1200000); }); },
       "不是 13x 到 19x"},
      {"dat record offset",
       [&] { return edited(dat, [&](std::string& s) { putU32(s, index + 4, index + 100); }); },
       "不在记录区里"},
      {"dat carrier type", [&] { return edited(dat, [&](std::string& s) { s[index + 8] = 9; }); },
       "运营商类型 9"},
      {"dat record end", [&] { return edited(dat, [&](std::string& s) { s[index - 1] = 'x'; }); },
       "没有结束符"},
      {"dat record fields", [&] { return edited(dat, [&](std::string& s) { s[8 + 6] = ','; }); },
       "应有 4 项"},
      // .zdb
      {"zdb truncated", [&] { return makeZip("phone2region.db", db).substr(0, 100); },
       "找不到 zip 的目录"},
      {"zdb other entry", [&] { return makeZip("other.db", db); }, "没有 phone2region.db"},
      {"zdb zip crc",
       [&] {
         // The 30-byte local header plus the 15-byte name puts byte 25 of the database under the
         // flip, so the content no longer matches the CRC held in the zip.
         return edited(makeZip("phone2region.db", db),
                       [](std::string& s) { s[30 + 15 + 25] ^= 1; });
       },
       "zip 记的是"},
      {"zdb db crc",
       [&] { return makeZip("phone2region.db", edited(db, [](std::string& s) { s[25] ^= 1; })); },
       "文件头记的是"},
      {"zdb areas",
       [&] {
         // The header CRC is recomputed after the bad offset is written, so the read gets past the
         // CRC check and must refuse the offsets themselves.
         return makeZip("phone2region.db", edited(db, [](std::string& s) {
                          putU32(s, 12, 1u << 30);
                          putU32(s, 0, crc32Of(std::string_view(s).substr(4)));
                        }));
       },
       "次序不对"},
      {"zdb fields",
       [&] {
         SegmentTable bad = t;
         // An extra "|" inside a field gives the record six bar-separated fields instead of five.
         bad.records[0].areaCode = "0571|卫星";  // the carrier field shifts
         return makeZip("phone2region.db", makeDb(bad));
       },
       "应有 5 项"},
      // TSV
      {"tsv bad version", [&] { return "# data version 20251399\n" + tsv; }, "不是有效的日期"},
      {"tsv columns", [&] { return tsv + "1999998\t浙江\t杭州\t移动\t0571\n"; }, "应有 6 列"},
      {"tsv segment", [&] { return tsv + "199999\t浙江\t杭州\t移动\t0571\t310000\n"; },
       "不是 7 位数字"},
      {"tsv twice", [&] { return tsv + "1300361\t浙江\t杭州\t移动\t0571\t310000\n"; },
       "号段 1300361 出现了两次（第 4 行和第 14 行）"},
      {"tsv carrier", [&] { return tsv + "1999998\t浙江\t杭州\t卫星\t0571\t310000\n"; },
       "运营商“卫星”不认识"},
      // Fields the stored layout cannot hold, or a terminal must not get.
      {"tsv bar", [&] { return tsv + "1999998\t浙江\t杭|州\t移动\t0571\t310000\n"; },
       "第 14 行的城市“杭|州”含有“|”"},
      {"tsv nul",
       [&] { return tsv + std::string("1999998\t浙江\t杭州\t移动\t05\0\t310000\n", 33); },
       "区号“05?”含有控制字符"},
      {"tsv escape", [&] { return tsv + "1999998\t浙\x1b[31m江\t杭州\t移动\t0571\t310000\n"; },
       "省份“浙?[31m江”含有控制字符"},
      {"tsv gbk", [&] { return tsv + "1999998\t\xd5\xe3\xbd\xad\t杭州\t移动\t0571\t310000\n"; },
       "不是 UTF-8 编码的文字（也许是 GBK）"},
      {"zdb nul",
       [&] {
         // The length 4 keeps the trailing NUL, which the C-string constructor would drop; error
         // text shows each control byte as "?".
         SegmentTable bad = t;
         bad.records[0].postcode = std::string("310\0", 4);
         return makeZip("phone2region.db", makeDb(bad));
       },
       "邮编“310?”含有控制字符"},
      {"dat line break",
       [&] {
         SegmentTable bad = t;
         // CR and LF each appear as "?" in the message, hence two of them.
         bad.records[1].city = "北\r\n京";
         return writePhoneDat(bad);
       },
       "城市“北??京”含有控制字符"},
      {"dat gbk",
       [&] {
         SegmentTable bad = t;
         bad.records[0].province = "\xd5\xe3\xbd\xad";
         return writePhoneDat(bad);
       },
       "省份不是 UTF-8 编码的文字"},
      {"dat long record",
       [&] {
         SegmentTable bad = t;
         // The record's length must fit in 255 bytes; a 300-byte city pushes it past that.
         bad.records[2].city = std::string(300, 'x');
         return writePhoneDat(bad);
       },
       "的记录长于 255 字节"},
      // none of them
      {"unknown layout", [] { return std::string("hello, world"); }, "认不出文件的格式"},
      {"unknown gbk text", [] { return std::string("\xba\xc5\xb6\xce\xb1\xed"); },
       "也不是 UTF-8 编码的文字"},
  };
  // Every case starts from an output with year 1999, so any write to it on failure shows up.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    SegmentTable out;
    out.year = 1999;
    Status status;
    // c.file() builds the bytes afresh for each case.
    EXPECT_FALSE((status = readSegmentFile(c.file(), &out, kSmall)).ok());
    EXPECT_NE(status.reason().find(c.message), std::string::npos) << status.reason();
    // Damage is corruption; a file of no known layout is the wrong file.
    EXPECT_EQ(status.kind(), std::string_view(c.what).starts_with("unknown")
                                 ? Status::Kind::invalidArgument
                                 : Status::Kind::corruption);
    EXPECT_EQ(out.year, 1999);  // untouched
  }
}

// What users write besides the exported table: a byte-order mark, blank
// lines first, the seven columns of `segments --long` with the directory's
// names and the carriers' full names, lines in any order, no version.
TEST(SegmentFile, TextAsUsersWriteItReads) {
  // The first line holds only the UTF-8 byte-order mark and a CRLF, followed by an empty line. The
  // seven-column lines repeat 1300360 and 1300361 out of order, with the same fields each time.
  const std::string longForm =
      "\xEF\xBB\xBF\r\n\n"
      "1999999\t浙江省\t杭州\t中国移动\toffline\t0571\t310000\r\n"
      "1300361\t浙江省\t杭州\t中国联通\toffline\t0571\t310000\r\n"
      "1300360\t浙江省\t杭州\t中国联通\toffline\t0571\t310000\r\n"
      "\n"
      "1621024\t直辖市\t北京\t移动虚拟\tsite\t010\t100000\r\n";
  SegmentTable got;
  Status status;
  ASSERT_TRUE((status = readSegmentFile(longForm, &got, kSmall)).ok()) << status.reason();
  EXPECT_EQ(got.year, 0);  // no version: the importer decides
  // 1300360 and 1300361 merge into one run of two after sorting; 1621024 and 1999999 stay separate
  // runs.
  EXPECT_EQ(got.segmentCount, 4u);
  ASSERT_EQ(got.runs.size(), 3u);
  EXPECT_EQ(got.runs[0], (SegmentRun{1300360, 2, 0, SegmentCarrier::unicom}));
  // Fields are stored as written, so "浙江省" stays as it is rather than being matched to the short
  // name in smallTable.
  EXPECT_EQ(got.records[0], (SegmentRecord{"浙江省", "杭州", "310000", "0571"}));
  EXPECT_EQ(got.records[1], (SegmentRecord{"直辖市", "北京", "100000", "010"}));
  EXPECT_EQ(got.runs[2].carrier, SegmentCarrier::mobile);

  // The exported table with a mark and a blank line first.
  const SegmentTable t = smallTable();
  // The same table read again into got must replace all of it, version included.
  ASSERT_TRUE((status = readSegmentFile("\xEF\xBB\xBF\n" + writeSegmentTsv(t), &got, kSmall)).ok())
      << status.reason();
  EXPECT_EQ(got, t);
}

// One huge record that every index entry points at, or entries walking
// through it: refused for its length, each entry looked at once.
TEST(SegmentFile, HugeRecordIsRefusedQuickly) {
  // The version digits are followed by a four-byte index offset that is patched below. Then comes
  // a 10 MiB record ending in NUL.
  std::string dat = "2502";
  dat.append(4, '\0');
  dat += std::string(10 << 20, 'x') + '\0';
  const auto index = static_cast<std::uint32_t>(dat.size());
  putU32(dat, 4, index);
  // 100000 entries with rising segments, each pointing one byte further into the huge record, so
  // every entry starts at a different place inside it.
  for (std::uint32_t k = 0; k < 100000; ++k) {
    appendU32(dat, 1300000 + k);
    appendU32(dat, 8 + k);
    dat.push_back(1);
  }
  SegmentTable out;
  Status status;
  // Default limits apply here; the 100000 segments are enough for them.
  EXPECT_FALSE((status = readSegmentFile(dat, &out)).ok());
  EXPECT_NE(status.reason().find("位置 8 的记录长于 255 字节"), std::string::npos)
      << status.reason();

  // The same many entries on one short record read as one run.
  SegmentTable one = smallTable();
  // The same 100000 segments on the first record with one carrier must collapse to a single run.
  one.runs = {{1300000, 100000, 0, SegmentCarrier::mobile}};
  one.segmentCount = 100000;
  one.records.resize(1);
  ASSERT_TRUE((status = readSegmentFile(writePhoneDat(one), &out)).ok()) << status.reason();
  EXPECT_EQ(out, one);
}

// A 10 MB field is named by its start and its size, not echoed whole.
TEST(SegmentFile, LongFieldsAreShortenedInMessages) {
  // The 10 << 20 = 10485760-byte city appears in the message only as its start and a byte count,
  // keeping the reason under 300 bytes.
  const std::string tsv = writeSegmentTsv(smallTable()) + "1999998\t浙江\t" +
                          std::string(10 << 20, 'y') + "\t移动\t0571\t310000\n";
  SegmentTable out;
  Status status;
  EXPECT_FALSE((status = readSegmentFile(tsv, &out, kSmall)).ok());
  EXPECT_LT(status.reason().size(), 300u) << status.reason().size();
  EXPECT_NE(status.reason().find("…（共 10485760 字节）”太长"), std::string::npos)
      << status.reason();
}

TEST(SegmentFile, TooFewSegmentsIsNoWholeData) {
  SegmentTable out;
  Status status;
  // Eleven segments under the default limits are refused as incomplete data.
  EXPECT_FALSE((status = readSegmentFile(writePhoneDat(smallTable()), &out)).ok());
  EXPECT_NE(status.reason().find("不像完整的号段数据"), std::string::npos) << status.reason();
}

TEST(SegmentFile, Crc32IsTheZipOne) {
  // 0xCBF43926 is the standard check value of CRC-32 for "123456789"; an empty input gives 0.
  EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32Of(""), 0u);
}

std::string upstreamFile() {
  // If the file cannot be opened the result is empty, and the size assertion in
  // UpstreamFileDecodes fails on it.
  std::ifstream in(HAODUAN_SEGMENT_DATA_FILE, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file in data/, unpacked by our own inflate, both CRCs checked.
TEST(SegmentFile, UpstreamFileDecodes) {
  const std::string bytes = upstreamFile();
  // The exact size pins the file that the counts and pins below were taken from.
  ASSERT_EQ(bytes.size(), 930717u);
  SegmentTable t;
  Status status;
  ASSERT_TRUE((status = readZdb(bytes, &t)).ok()) << status.reason();
  EXPECT_EQ(t.year, 2025);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.segmentCount, 517258u);

  struct Pin {
    std::uint32_t segment;
    SegmentRecord record;
    SegmentCarrier carrier;
  };
  // These segments overlap smallTable's, and several give different places or carriers, so the
  // pins check real data and not the test table.
  const std::vector<Pin> pins = {
      {1300000, {"山东", "济南", "250000", "0531"}, SegmentCarrier::unicom},
      {1300360, {"浙江", "杭州", "310000", "0571"}, SegmentCarrier::unicom},
      {1345240, {"重庆", "万州", "404100", "023"}, SegmentCarrier::mobile},
      {1701230, {"浙江", "杭州", "310000", "0571"}, SegmentCarrier::telecom},
      {1920000, {"广东", "佛山", "528000", "0757"}, SegmentCarrier::broadnet},
      {1621024, {"天津", "天津", "300000", "022"}, SegmentCarrier::mobileVirtual},
      {1671007, {"北京", "北京", "100000", "010"}, SegmentCarrier::unicomVirtual},
      {1349000, {"北京", "北京", "100000", "010"}, SegmentCarrier::telecomVirtual},
  };
  for (const Pin& pin : pins) {
    SCOPED_TRACE(pin.segment);
    const Found f = find(t, pin.segment);
    ASSERT_NE(f.record, nullptr);
    EXPECT_EQ(*f.record, pin.record);
    EXPECT_EQ(f.carrier, pin.carrier);
  }

  // Re-written as phone.dat it reads back the same (what an import stores).
  SegmentTable again;
  // The phone.dat writer is run on the full data set to check that it loses no runs.
  ASSERT_TRUE((status = readPhoneDat(writePhoneDat(t), &again)).ok()) << status.reason();
  EXPECT_EQ(again.segmentCount, t.segmentCount);
  EXPECT_EQ(again.runs.size(), t.runs.size());
}

TEST(SegmentFile, DamagedUpstreamFileIsRefused) {
  std::string bytes = upstreamFile();
  ASSERT_FALSE(bytes.empty());
  // XOR with 0x55 flips four bits in the middle of the file. The failure must be reported as a
  // .zdb file error.
  bytes[bytes.size() / 2] ^= 0x55;  // inside the compressed data
  SegmentTable t;
  Status status;
  EXPECT_FALSE((status = readSegmentFile(bytes, &t)).ok());
  EXPECT_NE(status.reason().find(".zdb 文件"), std::string::npos) << status.reason();
}

}  // namespace
}  // namespace haoduan
