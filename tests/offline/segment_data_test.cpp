#include "offline/segment_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "offline/offline_segments.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "offline/stored_file.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

void setDataHome(const fs::path& folder) {
#ifdef _WIN32
  _wputenv_s(L"APPDATA", folder.wstring().c_str());
#else
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
#endif
}

// Each test gets an empty data folder of its own and leaves the built-in
// data in use.
SegmentTable readPhoneDatOf(const std::string& bytes) {
  SegmentTable t;
  const Status read = readPhoneDat(bytes, &t);
  EXPECT_TRUE(read.ok()) << read.reason();
  return t;
}

class SegmentDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("haoduan-data-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder_);
    setDataHome(folder_);
    reloadSegmentData();
  }
  void TearDown() override {
    resetSegmentData();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // The built-in data as another month, without its first run.
  std::string fileOf(int year, int month) {
    SegmentTable t = builtInSegmentTable();
    t.year = year;
    t.month = month;
    t.segmentCount -= t.runs.front().count;
    t.runs.erase(t.runs.begin());
    const fs::path path = folder_ / ("in-" + std::to_string(year) + std::to_string(month));
    std::ofstream(path, std::ios::binary) << writePhoneDat(t);
    return utf8(path);
  }

  fs::path store() const { return folder_ / "haoduan"; }
  // The data file in use, and its image; the legacy names while none is.
  fs::path stored() const {
    const std::string file = importedSegmentFile();
    return file.empty() ? store() / "segments.dat" : pathOf(file);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return utf8(path);
  }

  std::string storedBytes() const {
    std::ifstream in(stored(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path image() const {
    const std::string file = importedSegmentImageFile();
    return file.empty() ? store() / "segments.idx" : pathOf(file);
  }

  // The names in the data folder besides the data in use, its image, the
  // file naming them and the lock.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    const std::vector<std::string> expected = {utf8(stored().filename()), utf8(image().filename()),
                                               "segments.current", "segments.lock"};
    for (const auto& e : fs::directory_iterator(store())) {
      const std::string name = utf8(e.path().filename());
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        names.push_back(name);
      }
    }
    return names;
  }

  // Every file of the data folder but the lock, by name, as a crash would
  // leave them.
  std::map<std::string, std::string> folderFiles() const {
    std::map<std::string, std::string> files;
    fs::create_directories(store());
    for (const auto& e : fs::directory_iterator(store())) {
      const std::string name = utf8(e.path().filename());
      if (name == "segments.lock") continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  void restoreFolder(const std::map<std::string, std::string>& files) const {
    for (const auto& e : fs::directory_iterator(store())) {
      if (e.path().filename() != "segments.lock") fs::remove(e.path());
    }
    for (const auto& [name, bytes] : files) {
      std::ofstream(store() / name, std::ios::binary) << bytes;
    }
  }

  static fs::path pathOf(const std::string& utf8Path) {
    return fs::path(std::u8string(utf8Path.begin(), utf8Path.end()));
  }

  fs::path folder_;
};

TEST_F(SegmentDataTest, BuiltInDataIsInUseWithoutAnImport) {
  const SegmentDataInfo info = segmentDataInfo();
  EXPECT_FALSE(info.imported);
  EXPECT_EQ(info.year, 2025);
  EXPECT_EQ(info.month, 2);
  EXPECT_EQ(info.segmentCount, 517258u);
  EXPECT_EQ(info.citiesCovered, 339);
  EXPECT_TRUE(info.path.empty());
  EXPECT_EQ(segmentDataLabel(), "2025 年 2 月的号段数据");
}

TEST_F(SegmentDataTest, ImportSwitchesNowAndForLaterRuns) {
  const std::size_t before = offlineSegments(gbk("山东省"), gbk("济南")).size() / 8;
  const DataImportResult r = importSegmentData(fileOf(2025, 6));
  ASSERT_TRUE(r.status.ok()) << r.message();
  EXPECT_NE(r.message().find("2025 年 6 月"), std::string::npos) << r.message();
  EXPECT_TRUE(r.info.imported);
  EXPECT_EQ(r.info.month, 6);
  EXPECT_EQ(r.info.segmentCount, 517257u);  // 1300000 is left out
  EXPECT_EQ(r.info.path, utf8(stored()));
  EXPECT_TRUE(fs::exists(stored()));
  // This process sees it at once ...
  EXPECT_EQ(segmentDataLabel(), "2025 年 6 月的号段数据");
  EXPECT_FALSE(offlineLocationIndex().contains(1300000));
  EXPECT_EQ(offlineSegments(gbk("山东省"), gbk("济南")).size() / 8, before - 1);
  // ... and so does the next one.
  reloadSegmentData();
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 6);
  // A later import replaces the stored file.
  ASSERT_TRUE(importSegmentData(fileOf(2025, 7)).status.ok());
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 7);
}

TEST_F(SegmentDataTest, ResetGoesBackToTheBuiltInData) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const DataImportResult r = resetSegmentData();
  EXPECT_TRUE(r.status.ok()) << r.message();
  EXPECT_FALSE(r.info.imported);
  EXPECT_EQ(r.info.segmentCount, 517258u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(store())) left.push_back(utf8(e.path().filename()));
  EXPECT_EQ(left, std::vector<std::string>{"segments.lock"});
  EXPECT_TRUE(offlineLocationIndex().contains(1300000));
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
}

// A data file for one run: used at once, checked as an import is, stored
// nowhere; a file that cannot be used leaves the data in use.
TEST_F(SegmentDataTest, DataFileForThisRunIsCheckedAndNotStored) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const std::string storedBefore = storedBytes();
  SegmentTable unplaced = builtInSegmentTable();
  for (SegmentRecord& r : unplaced.records) r.province = "火星";
  std::string noVersion = writeSegmentTsv(builtInSegmentTable());
  noVersion.erase(0, noVersion.find('\n') + 1);  // the "data version" comment
  struct Case {
    const char* what;
    std::string file;
    const char* reason;  // empty: used
    int month = 0;
  };
  const std::vector<Case> cases = {
      {"older, no question asked", fileOf(2024, 3), "", 3},
      {"a TSV without version: the month in use", write("plain.tsv", noVersion), "", 6},
      {"damaged", write("cut.dat", writePhoneDat(builtInSegmentTable()).substr(0, 5000)),
       "无法使用号段数据"},
      {"places unknown", write("mars.dat", writePhoneDat(unplaced)), "认不出的有：火星"},
      {"missing", utf8(folder_ / "missing.dat"), "文件不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reloadSegmentData();
    const Status status = useSegmentDataFile(c.file);
    const std::string& message = status.reason();
    EXPECT_EQ(status.ok(), *c.reason == '\0') << message;
    if (status.ok()) {
      EXPECT_EQ(segmentDataInfo().month, c.month);
      EXPECT_EQ(segmentDataInfo().path, c.file);
      EXPECT_TRUE(offlineLocationIndex().contains(1380013));
    } else {
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_EQ(segmentDataInfo().month, 6);
    }
    EXPECT_EQ(storedBytes(), storedBefore);
  }
  // The next process (a reload) uses the stored data again.
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 6);
}

TEST_F(SegmentDataTest, BadOrOlderFileLeavesTheDataInUse) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const std::string good = fs::exists(stored()) ? "yes" : "no";
  const fs::path damaged = folder_ / "damaged.dat";
  {
    std::string bytes = writePhoneDat(builtInSegmentTable());
    bytes.resize(bytes.size() - 5);  // cut in the middle of an index entry
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {utf8(damaged), "不是 9 字节一条"},
      {utf8(folder_ / "missing.dat"), "文件不存在"},
  };
  const auto storedSize = fs::file_size(stored());
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    const DataImportResult r = importSegmentData(path);
    EXPECT_FALSE(r.status.ok());
    EXPECT_NE(r.message().find(reason), std::string::npos) << r.message();
    EXPECT_EQ(r.info.month, 6);
    EXPECT_EQ(segmentDataInfo().month, 6);
    EXPECT_EQ(fs::file_size(stored()), storedSize);
  }
}

// A program with newer built-in data than the user's import uses its own.
TEST_F(SegmentDataTest, NewestDataWinsAtStart) {
  SegmentTable old = builtInSegmentTable();
  old.year = 2024;
  old.month = 1;
  fs::create_directories(stored().parent_path());
  std::ofstream(stored(), std::ios::binary) << writePhoneDat(old);
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().year, 2025);
  // Chosen over the built-in data of another program, it is not chosen over this one's.
  std::ofstream(stored().parent_path() / "segments.older") << "older 24289 over 24290\n";
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);

  EXPECT_NE(segmentDataInfo().storedIgnored.find("它是 2024 年 1 月的号段数据，比内置的"),
            std::string::npos)
      << segmentDataInfo().storedIgnored;

  // A stored file damaged since it was imported is passed over as well.
  std::ofstream(stored(), std::ios::binary | std::ios::trunc) << "2601garbage";
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
  EXPECT_NE(segmentDataInfo().storedIgnored.find("它读不出来"), std::string::npos)
      << segmentDataInfo().storedIgnored;
  // Reset clears it, and nothing is said without a stored file.
  resetSegmentData();
  EXPECT_EQ(segmentDataInfo().storedIgnored, "");
}

// A field the stored layout cannot hold used to be stored, refused when
// read back, and the import it replaced lost: now nothing changes.
TEST_F(SegmentDataTest, WhatCannotBeStoredChangesNothing) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const std::string before = storedBytes();
  SegmentTable bad = builtInSegmentTable();
  bad.month = 7;
  std::string tsv = writeSegmentTsv(bad);
  tsv.replace(tsv.find("\t济南\t"), 8, "\t济|南\t");
  const DataImportResult r = importSegmentData(write("bar.tsv", tsv));
  EXPECT_EQ(r.status.kind(), Status::Kind::corruption);
  EXPECT_NE(r.message().find("含有“|”"), std::string::npos) << r.message();
  EXPECT_EQ(storedBytes(), before);
  reloadSegmentData();
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 6);
}

// A second import while one is between writing and renaming is refused, and
// the first one's file is what is stored.
TEST_F(SegmentDataTest, SecondImportWaitsForNone) {
  const std::string june = fileOf(2025, 6), july = fileOf(2025, 7);
  DataImportResult second{};
  DataImportOptions options;
  options.beforeReplace = [&] { second = importSegmentData(july); };
  const DataImportResult first = importSegmentData(june, options);
  EXPECT_TRUE(first.status.ok()) << first.message();
  EXPECT_EQ(second.status.kind(), Status::Kind::ioError);
  EXPECT_NE(second.message().find("另一个导入或重置正在进行"), std::string::npos)
      << second.message();
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 6);
  EXPECT_TRUE(leftovers().empty());
  // Once the first is done the second goes through.
  EXPECT_TRUE(importSegmentData(july).status.ok());
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 7);
}

// A reader that read which generation is in use while an import switches
// to the next and removes the old files reads segments.current again and
// uses the new set whole.
TEST_F(SegmentDataTest, ReaderFollowsAGenerationSwitch) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const std::map<std::string, std::string> june = folderFiles();
  SegmentTable smaller = builtInSegmentTable();
  smaller.month = 7;
  smaller.segmentCount -= smaller.runs.back().count;
  smaller.runs.pop_back();
  ASSERT_TRUE(importSegmentData(write("next.dat", writePhoneDat(smaller))).status.ok());
  const std::map<std::string, std::string> july = folderFiles();
  restoreFolder(june);
  // As another process's import would do between the reading and the opening.
  setStoredReadHook([&] { restoreFolder(july); });
  reloadSegmentData();
  setStoredReadHook({});
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 7);
  EXPECT_EQ(segmentDataInfo().segmentCount, smaller.segmentCount);
  EXPECT_EQ(segmentDataInfo().storedIgnored, "");
}

// The import stores the data's image; a later start uses it only while it is
// whole and made from the stored file as it is, and otherwise decodes the
// stored file, with the same answers, and stores a good image again.
TEST_F(SegmentDataTest, StoredImageIsUsedOnlyWhenItMatches) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  ASSERT_TRUE(fs::exists(image()));
  const Text jinan = offlineSegments(gbk("山东省"), gbk("济南"));
  const auto imageBytes = [&] {
    std::ifstream in(image(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string good = imageBytes();
  SegmentImage checked;
  const Status opened = checked.open(good, builtInSegmentImage().fingerprint());
  ASSERT_TRUE(opened.ok()) << opened.reason();
  EXPECT_EQ(checked.table(), readPhoneDatOf(storedBytes()));

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;  // what open() says of it; empty: a good image
  };
  const auto at = [](std::string& bytes, std::size_t offset) -> char& { return bytes[offset]; };
  const std::vector<Case> cases = {
      {"as stored", [](std::string&) {}, ""},
      {"truncated", [](std::string& b) { b.resize(b.size() / 2); }, "大小不对"},
      {"too short", [](std::string& b) { b.resize(20); }, "不完整"},
      {"not an image", [&](std::string& b) { at(b, 0) = 'X'; }, "不是号段索引文件"},
      {"other build", [&](std::string& b) { at(b, 8) = 9; }, "别的版本"},
      {"one byte changed", [&](std::string& b) { at(b, b.size() / 3) ^= 0x40; }, "校验和不对"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    SegmentImage view;
    const Status status = view.open(bytes, builtInSegmentImage().fingerprint());
    EXPECT_EQ(status.ok(), *c.reason == '\0');
    if (*c.reason != '\0') {
      EXPECT_EQ(status.kind(), Status::Kind::corruption);
      EXPECT_NE(status.reason().find(c.reason), std::string::npos) << status.reason();
    }
    std::ofstream(image(), std::ios::binary | std::ios::trunc) << bytes;
    reloadSegmentData();
    EXPECT_TRUE(segmentDataInfo().imported);
    EXPECT_EQ(segmentDataInfo().month, 6);
    EXPECT_EQ(offlineSegments(gbk("山东省"), gbk("济南")), jinan);
    EXPECT_FALSE(offlineLocationIndex().contains(1300000));
    EXPECT_EQ(imageBytes(), good);
    EXPECT_TRUE(leftovers().empty());
  }

  // While an import or a reset holds the folder, a start that decodes the
  // stored file leaves the image to it.
  {
    std::ofstream(image(), std::ios::binary | std::ios::trunc) << good.substr(0, 20);
    stored_file::FolderLock writer;
    ASSERT_EQ(writer.take(stored().parent_path() / "segments.lock"),
              stored_file::FolderLock::Outcome::taken);
    reloadSegmentData();
    EXPECT_EQ(segmentDataInfo().month, 6);
    EXPECT_EQ(imageBytes(), good.substr(0, 20));
  }

  // Another program's import replaced the data file but not the image: the
  // image names the old file, so the new one is decoded.
  std::ofstream(image(), std::ios::binary | std::ios::trunc) << good;
  SegmentTable july = builtInSegmentTable();
  july.month = 7;
  const std::string next = write("july.dat", writePhoneDat(july));
  fs::rename(next, stored());
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 7);
  EXPECT_TRUE(offlineLocationIndex().contains(1300000));
  // ... and its image is stored for the next start, named after it.
  const std::string julyImage = imageBytes();
  SegmentImage renewed;
  const Status renewedOpened = renewed.open(julyImage, builtInSegmentImage().fingerprint());
  ASSERT_TRUE(renewedOpened.ok()) << renewedOpened.reason();
  EXPECT_EQ(renewed.header().sourceSize, fs::file_size(stored()));
  EXPECT_EQ(renewed.table(), readPhoneDatOf(storedBytes()));
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 7);
  EXPECT_EQ(imageBytes(), julyImage);
  // Reset removes the image with the data.
  const fs::path julyImagePath = image();
  resetSegmentData();
  EXPECT_FALSE(fs::exists(julyImagePath));
}

// Stopped at its last moment, an import leaves the stored file and the data
// in use as they were, and no temporary file.
TEST_F(SegmentDataTest, InterruptedImportChangesNothing) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const std::string before = storedBytes();
  std::atomic<bool> stop{false};
  DataImportOptions options;
  options.cancel = &stop;
  options.beforeReplace = [&] { stop = true; };
  const DataImportResult r = importSegmentData(fileOf(2025, 7), options);
  EXPECT_EQ(r.status.kind(), Status::Kind::cancelled);
  EXPECT_NE(r.message().find("已中断"), std::string::npos) << r.message();
  EXPECT_EQ(r.info.month, 6);
  EXPECT_EQ(segmentDataInfo().month, 6);
  EXPECT_EQ(storedBytes(), before);
  EXPECT_TRUE(leftovers().empty());
  // Stopped before it began, likewise.
  const DataImportResult early = importSegmentData(fileOf(2025, 8), options);
  EXPECT_EQ(early.status.kind(), Status::Kind::cancelled);
  EXPECT_EQ(storedBytes(), before);
}

#ifndef _WIN32
// What a killed import left, and links at temporary names, are cleared by
// the next import; nothing is written through a link.
TEST_F(SegmentDataTest, TemporaryNamesAreOurOwn) {
  fs::create_directories(stored().parent_path());
  const fs::path victim = folder_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, stored().parent_path() / "segments.dat.part");
  fs::create_symlink(victim, stored().parent_path() / "segments.dat.1-0000abcd.part");
  std::ofstream(stored().parent_path() / "segments.dat.2-deadbeef.part") << "killed import";
  std::ofstream(stored().parent_path() / "notes.txt") << "the user's";
  const DataImportResult r = importSegmentData(fileOf(2025, 6));
  ASSERT_TRUE(r.status.ok()) << r.message();
  EXPECT_EQ(leftovers(), std::vector<std::string>{"notes.txt"});
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stored())));
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 6);
}
#endif

// The built-in data with every record's place rewritten.
SegmentTable renamedPlaces(const std::function<void(SegmentRecord&)>& rename) {
  SegmentTable t = builtInSegmentTable();
  t.month = 6;
  for (SegmentRecord& r : t.records) rename(r);
  return t;
}

// Data that places nothing is refused, naming what was not recognised; the
// names the program itself prints are recognised.
TEST_F(SegmentDataTest, PlacesMustMatchTheDirectory) {
  struct Case {
    const char* what;
    std::function<void(SegmentRecord&)> rename;
    const char* message;  // empty: imported, covering every city
  };
  const std::vector<Case> cases = {
      {"unknown provinces", [](SegmentRecord& r) { r.province = "火星" + r.province; },
       "的地区对不上省份和城市列表，认不出的有：火星"},
      {"empty cities", [](SegmentRecord& r) { r.city.clear(); }, "（没有城市）"},
      {"full names",
       [](SegmentRecord& r) {
         static const std::map<std::string, std::string> full = {
             {"广西", "广西壮族自治区"}, {"新疆", "新疆维吾尔自治区"}, {"内蒙古", "内蒙古自治区"},
             {"宁夏", "宁夏回族自治区"}, {"西藏", "西藏自治区"},       {"北京", "北京市"},
             {"黑龙江", "黑龙江省"}};
         if (auto it = full.find(r.province); it != full.end()) {
           r.province = it->second;
         } else if (r.province == "上海" || r.province == "天津" || r.province == "重庆") {
           r.province = "直辖市";  // as segments --long prints them
         } else {
           r.province += "省";
         }
         if (r.city == "杭州") r.city = "杭州市";
       },
       ""},
  };
  const SegmentDataInfo builtIn = segmentDataInfo();
  const Text hangzhou = offlineSegments(gbk("浙江省"), gbk("杭州"));
  const Text nanning = offlineSegments(gbk("广西"), gbk("南宁"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SegmentTable t = renamedPlaces(c.rename);
    const DataImportResult r = importSegmentData(write("places.dat", writePhoneDat(t)));
    if (*c.message == '\0') {
      ASSERT_TRUE(r.status.ok()) << r.message();
      EXPECT_EQ(r.info.citiesCovered, builtIn.citiesCovered);
      EXPECT_EQ(offlineSegments(gbk("浙江省"), gbk("杭州")), hangzhou);
      EXPECT_EQ(offlineSegments(gbk("广西"), gbk("南宁")), nanning);
      const OfflineLocationIndex& index = offlineLocationIndex();
      EXPECT_EQ(index.locations()[index.locationOf(1380013)],
                (OfflineLocation{gbk("直辖市"), gbk("北京")}));
      resetSegmentData();
    } else {
      EXPECT_EQ(r.status.kind(), Status::Kind::invalidArgument);
      EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
      EXPECT_FALSE(segmentDataInfo().imported);
    }
  }
}

// Older data than the data in use, data dated after today, and data that
// covers far fewer cities are imported only once confirmed.
TEST_F(SegmentDataTest, SomeDataAsksFirst) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  SegmentTable few = builtInSegmentTable();
  few.month = 7;
  {
    // Five provinces' segments only: enough for whole data, few cities.
    std::vector<SegmentRun> kept;
    few.segmentCount = 0;
    for (const SegmentRun& run : few.runs) {
      const std::string& p = few.records[run.record].province;
      if (p == "广东" || p == "江苏" || p == "浙江" || p == "山东" || p == "河南") {
        kept.push_back(run);
        few.segmentCount += run.count;
      }
    }
    few.runs = kept;
    ASSERT_GE(few.segmentCount, 100000u);
  }
  struct Case {
    const char* what;
    std::string file;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"older", fileOf(2025, 5), "它比在用的 2025 年 6 月的号段数据旧"},
      {"future", fileOf(2099, 12), "它的月份在今天之后"},
      {"few cities", write("few.dat", writePhoneDat(few)), "个城市有号段，在用的有 339 个"},
      // Taken, it is used at later starts too, until the built-in data is newer.
      {"older than built-in", fileOf(2024, 12), "它也比内置的 2025 年 2 月的号段数据旧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = storedBytes();
    const DataImportResult asked = importSegmentData(c.file);
    EXPECT_EQ(asked.status.kind(), Status::Kind::needsConfirmation);
    EXPECT_FALSE(asked.status.ok());
    EXPECT_NE(asked.message().find(c.reason), std::string::npos) << asked.message();
    EXPECT_EQ(storedBytes(), before);
    EXPECT_EQ(segmentDataInfo().month, 6);

    DataImportOptions yes;
    yes.force = true;
    const DataImportResult forced = importSegmentData(c.file, yes);
    EXPECT_TRUE(forced.status.ok()) << forced.message();
    reloadSegmentData();
    EXPECT_TRUE(segmentDataInfo().imported);
    EXPECT_EQ(segmentDataInfo().year, forced.info.year);
    EXPECT_EQ(segmentDataInfo().month, forced.info.month);
    ASSERT_TRUE(importSegmentData(fileOf(2025, 6), yes).status.ok());
  }
}

// The data in use, exported and imported again, answers every segment alike.
TEST_F(SegmentDataTest, ExportImportsBackWithTheSameAnswers) {
  const OfflineLocationIndex& before = offlineLocationIndex();
  const std::string table = exportSegmentData();
  const DataImportResult r = importSegmentData(write("export.tsv", table));
  ASSERT_TRUE(r.status.ok()) << r.message();
  const OfflineLocationIndex& after = offlineLocationIndex();
  ASSERT_NE(&before, &after);
  EXPECT_EQ(r.info.segmentCount, 517258u);
  EXPECT_EQ(r.info.citiesCovered, 339);
  for (std::uint32_t s = kFirstMobileSegment; s <= kLastMobileSegment; ++s) {
    ASSERT_EQ(before.locations()[before.locationOf(s)], after.locations()[after.locationOf(s)])
        << s;
    ASSERT_EQ(before.carrierOf(s), after.carrierOf(s)) << s;
    const SegmentRecord* a = before.recordOf(s);
    const SegmentRecord* b = after.recordOf(s);
    ASSERT_EQ(a == nullptr, b == nullptr) << s;
    if (a != nullptr) {
      ASSERT_EQ(*a, *b) << s;
    }
  }
  EXPECT_EQ(exportSegmentData(), table);
}

// Every bit of the image is covered by its check, the header's too: a
// flipped bit anywhere is refused, never read as other places, counts or
// sources.
TEST_F(SegmentDataTest, EveryHeaderBitFlipIsRefused) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  std::ifstream in(image(), std::ios::binary);
  const std::string good(std::istreambuf_iterator<char>(in), {});
  SegmentImage view;
  ASSERT_TRUE(view.open(good, builtInSegmentImage().fingerprint()).ok());
  for (std::size_t byte = 0; byte < sizeof(segment_image::Header); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bytes = good;
      bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
      SegmentImage flipped;
      ASSERT_FALSE(flipped.open(bytes, builtInSegmentImage().fingerprint()).ok())
          << "byte " << byte << " bit " << bit;
    }
  }
}

// In the store, a damaged image is not used: the data file answers, the
// image is made again, and the user hears of it once.
TEST_F(SegmentDataTest, DamagedImageIsRebuiltAndToldOnce) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).status.ok());
  const fs::path imagePath = image();
  const auto imageBytes = [&] {
    std::ifstream in(imagePath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string good = imageBytes();
  const OfflineLocation beijing{gbk("直辖市"), gbk("北京")};
  // The source fields copied from an image of other data.
  SegmentTable other = builtInSegmentTable();
  other.month = 6;
  for (SegmentRecord& r : other.records) {
    if (r.city == "北京") r.city = "上海", r.province = "上海";
  }
  std::string foreign = buildSegmentImage(other);
  std::memcpy(foreign.data() + offsetof(segment_image::Header, sourceSize),
              good.data() + offsetof(segment_image::Header, sourceSize), 16);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"the year", [](std::string& b) { b[44] ^= 1; }},
      {"the segment count", [](std::string& b) { b[54] ^= 8; }},
      {"a section's place", [](std::string& b) { b[72] ^= 2; }},
      {"another data's image with this one's source", [&](std::string& b) { b = foreign; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    std::ofstream(imagePath, std::ios::binary | std::ios::trunc) << bytes;
    reloadSegmentData();
    const OfflineLocationIndex& index = offlineLocationIndex();
    EXPECT_EQ(index.locations()[index.locationOf(1380013)], beijing);
    EXPECT_EQ(segmentDataInfo().segmentCount, 517257u);
    EXPECT_EQ(segmentDataInfo().month, 6);
    const std::string notice = takeSegmentDataNotice();
    EXPECT_NE(notice.find("已从数据文件重新生成"), std::string::npos) << notice;
    EXPECT_EQ(takeSegmentDataNotice(), "");
    EXPECT_EQ(imageBytes(), good);
    reloadSegmentData();
    EXPECT_EQ(takeSegmentDataNotice(), "");
  }
}

// The data file written over in place at the same size, its modification
// time set back: the image made from the old content is not used.
TEST_F(SegmentDataTest, SameSizeChangeInPlaceIsNoticed) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 3)).status.ok());
  const fs::path data = stored();
  SegmentTable april = readPhoneDatOf(storedBytes());
  april.month = 4;
  const std::string aprilBytes = writePhoneDat(april);
  ASSERT_EQ(aprilBytes.size(), fs::file_size(data));
  // Until the file system's clock has moved on from the import's last
  // change, a change could carry the same time: wait for it to move.
  const fs::path probe = folder_ / "probe";
  std::ofstream(probe) << "a";
  const auto importTime = fs::last_write_time(probe);
  while (fs::last_write_time(probe) <= importTime) std::ofstream(probe) << "b";
  const auto before = fs::last_write_time(data);
  {
    std::fstream inPlace(data, std::ios::binary | std::ios::in | std::ios::out);
    inPlace.write(aprilBytes.data(), static_cast<std::streamsize>(aprilBytes.size()));
  }
  fs::last_write_time(data, before);
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 4);
  EXPECT_EQ(segmentDataInfo().path, utf8(data));
}

// A stop at every flush and rename of an import (a crash there) leaves the
// old set or the new one, whole, with what goes with it (that older data
// was chosen); the next import goes through and leaves nothing behind.
TEST_F(SegmentDataTest, StopAtEveryStepLeavesTheOldSetOrTheNew) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // imported first, forced
    std::string next;
    int oldMonth;  // year * 12 + month in use before and after
    int newMonth;
  };
  const std::vector<Case> cases = {
      {"into an empty store", {}, fileOf(2025, 6), 2025 * 12 + 2, 2025 * 12 + 6},
      {"a newer import", {fileOf(2025, 6)}, fileOf(2025, 7), 2025 * 12 + 6, 2025 * 12 + 7},
      {"older than the built-in data",
       {fileOf(2025, 6)},
       fileOf(2024, 12),
       2025 * 12 + 6,
       2024 * 12 + 12},
      {"from older data back to newer",
       {fileOf(2024, 11)},
       fileOf(2025, 7),
       2024 * 12 + 11,
       2025 * 12 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetSegmentData();
    DataImportOptions force;
    force.force = true;
    for (const std::string& file : c.before) {
      ASSERT_TRUE(importSegmentData(file, force).status.ok());
    }
    const std::map<std::string, std::string> start = folderFiles();
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> crashes;
    force.atStep = [&](const char* step) { crashes.emplace_back(step, folderFiles()); };
    const DataImportResult r = importSegmentData(c.next, force);
    ASSERT_TRUE(r.status.ok()) << r.message();
    std::vector<std::string> steps;
    for (const auto& crash : crashes) steps.push_back(crash.first);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"data written", "data renamed", "image renamed",
                                        "current written", "current renamed", "old removed"}));
    for (const auto& [step, files] : crashes) {
      SCOPED_TRACE(step);
      restoreFolder(files);
      reloadSegmentData();
      const SegmentDataInfo info = segmentDataInfo();
      const int month = info.year * 12 + info.month;
      EXPECT_TRUE(month == c.oldMonth || month == c.newMonth) << month;
      EXPECT_EQ(info.imported, month != 2025 * 12 + 2);
      EXPECT_EQ(info.storedIgnored, "");
      EXPECT_EQ(info.segmentCount, info.imported ? 517257u : 517258u);
      // The next import finds its way and leaves only its own files.
      ASSERT_TRUE(importSegmentData(fileOf(2025, 8)).status.ok());
      EXPECT_TRUE(leftovers().empty()) << leftovers().front();
      restoreFolder(start);
    }
  }
}

// A store of the earlier layout (one data file, its image and the older
// note) is used and made a generation of the store.
TEST_F(SegmentDataTest, EarlierLayoutIsTakenOver) {
  fs::create_directories(store());
  SegmentTable old = builtInSegmentTable();
  old.year = 2024;
  old.month = 10;
  std::ofstream(store() / "segments.dat", std::ios::binary) << writePhoneDat(old);
  std::ofstream(store() / "segments.idx", std::ios::binary) << "an image of version 1";
  // As earlier versions wrote it: LF only, on every system.
  std::ofstream(store() / "segments.older", std::ios::binary)
      << "older " << 2024 * 12 + 10 << " over " << 2025 * 12 + 2 << "\n";
  reloadSegmentData();
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 10);
  EXPECT_FALSE(fs::exists(store() / "segments.dat"));
  EXPECT_FALSE(fs::exists(store() / "segments.older"));
  EXPECT_TRUE(leftovers().empty());
  reloadSegmentData();
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 10);
  EXPECT_EQ(segmentDataInfo().path, utf8(stored()));
}

// Where the data came from is kept with it; a damaged segments.current is
// said, and the built-in data serves.
TEST_F(SegmentDataTest, SourceIsKeptAndADamagedCurrentIsSaid) {
  const std::string june = fileOf(2025, 6);
  ASSERT_TRUE(importSegmentData(june).status.ok());
  reloadSegmentData();
  const SegmentDataSource source = segmentDataInfo().source;
  EXPECT_FALSE(source.fetched);
  EXPECT_EQ(source.url, june);
  EXPECT_GT(source.time, 1700000000);
  std::ofstream(store() / "segments.current", std::ios::binary | std::ios::app) << "x";
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
  EXPECT_NE(segmentDataInfo().storedIgnored.find("已损坏"), std::string::npos)
      << segmentDataInfo().storedIgnored;
  // An import starts the store again.
  ASSERT_TRUE(importSegmentData(june).status.ok());
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 6);
}

}  // namespace
}  // namespace haoduan
