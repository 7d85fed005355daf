#include "offline/segment_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "offline/offline_segments.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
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

  fs::path stored() const { return folder_ / "haoduan" / "segments.dat"; }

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
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(r.message.find("2025 年 6 月"), std::string::npos) << r.message;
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
  ASSERT_TRUE(importSegmentData(fileOf(2025, 7)).ok);
  reloadSegmentData();
  EXPECT_EQ(segmentDataInfo().month, 7);
}

TEST_F(SegmentDataTest, ResetGoesBackToTheBuiltInData) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).ok);
  const DataImportResult r = resetSegmentData();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.info.imported);
  EXPECT_EQ(r.info.segmentCount, 517258u);
  EXPECT_FALSE(fs::exists(stored()));
  EXPECT_TRUE(offlineLocationIndex().contains(1300000));
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
}

TEST_F(SegmentDataTest, BadOrOlderFileLeavesTheDataInUse) {
  ASSERT_TRUE(importSegmentData(fileOf(2025, 6)).ok);
  const std::string good = fs::exists(stored()) ? "yes" : "no";
  const fs::path damaged = folder_ / "damaged.dat";
  {
    std::string bytes = writePhoneDat(builtInSegmentTable());
    bytes.resize(bytes.size() - 5);  // cut in the middle of an index entry
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {utf8(damaged), "不是 9 字节一条"},
      {fileOf(2024, 12), "比内置的 2025 年 2 月的号段数据旧"},
      {utf8(folder_ / "missing.dat"), "文件不存在"},
  };
  const auto storedSize = fs::file_size(stored());
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    const DataImportResult r = importSegmentData(path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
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

  // A stored file damaged since it was imported is passed over as well.
  std::ofstream(stored(), std::ios::binary | std::ios::trunc) << "2601garbage";
  reloadSegmentData();
  EXPECT_FALSE(segmentDataInfo().imported);
}

}  // namespace
}  // namespace haoduan
