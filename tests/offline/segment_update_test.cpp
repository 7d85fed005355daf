// data update against servers on 127.0.0.1: what is fetched goes through an
// import's checks; a 304 and every failure change nothing.
#include "offline/segment_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "support/hostile_server.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
namespace hostile = test::hostile;

// Every version holds the same built-in segments; only the year and month stamp differs, which is
// what newer and older are judged by.
std::string dataOf(int year, int month) {
  SegmentTable t = builtInSegmentTable();
  t.year = year;
  t.month = month;
  return writePhoneDat(t);
}

// Headers sent with the first 200; the update must send them back as If-None-Match and
// If-Modified-Since.
const std::vector<std::string> kValidators = {"ETag: \"june\"",
                                              "Last-Modified: Sun, 01 Jun 2025 00:00:00 GMT"};

class SegmentUpdateTest : public ::testing::Test {
 protected:
  // The data folder "haoduan" is placed under the temporary home through the platform's data
  // directory variable. The reload then makes the in-process data match that empty folder.
  void SetUp() override {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", test::pathOf(home_.path()).wstring().c_str());
#else
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
#endif
    reloadSegmentData();
  }
  void TearDown() override {
    // Clears the loaded data so the next test does not start with this one's import.
    resetSegmentData();
  }

  // Small limits: a drip or a silence ends within a second.
  DataUpdateOptions optionsFor(const std::string& target) const {
    DataUpdateOptions o;
    o.url = site_.url(target);
    // With a 500 ms stall limit and a 1500 ms total limit, a slow or silent server ends each case
    // quickly; connect keeps 2000 ms.
    o.limits.connectTimeoutMs = 2000;
    o.limits.stallTimeoutMs = 500;
    o.limits.totalTimeoutMs = 1500;
    return o;
  }

  // Every file of the data folder but the lock, by name.
  std::map<std::string, std::string> folderFiles() const {
    std::map<std::string, std::string> files;
    const fs::path folder = test::pathOf(home_.path()) / "haoduan";
    std::error_code ec;
    // An error, such as a folder that does not exist yet, ends the walk with whatever was read so
    // far. The lock file is skipped because it may exist whether or not anything changed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename() == "segments.lock") continue;
      files[test::utf8Of(it->path().filename())] = test::readFile(test::utf8Of(it->path()));
    }
    return files;
  }

  test::TempDir home_;
  test::HostileServer site_;
};

TEST_F(SegmentUpdateTest, UpdateImportsAndASecondOneIsUpToDate) {
  site_.on("/phone.dat", hostile::status(200, dataOf(2025, 6), kValidators));
  const DataImportResult r = updateSegmentData(optionsFor("/phone.dat"));
  ASSERT_TRUE(r.status.ok()) << r.message();
  EXPECT_FALSE(r.unchanged);
  EXPECT_NE(r.summary.find("已更新为 2025 年 6 月的号段数据"), std::string::npos) << r.summary;
  EXPECT_EQ(r.info.month, 6);
  reloadSegmentData();
  const SegmentDataSource source = segmentDataInfo().source;
  EXPECT_TRUE(source.fetched);
  EXPECT_EQ(source.url, site_.url("/phone.dat"));
  EXPECT_EQ(source.etag, "\"june\"");
  EXPECT_EQ(source.lastModified, "Sun, 01 Jun 2025 00:00:00 GMT");
  EXPECT_GT(source.time, 1700000000);

  // The server says nothing changed: nothing does.
  site_.on("/phone.dat", hostile::status(304));
  // The 304 must leave every file, source record included, byte for byte the same.
  const std::map<std::string, std::string> before = folderFiles();
  const DataImportResult again = updateSegmentData(optionsFor("/phone.dat"));
  ASSERT_TRUE(again.status.ok()) << again.message();
  EXPECT_TRUE(again.unchanged);
  EXPECT_NE(again.summary.find("已是最新"), std::string::npos) << again.summary;
  const test::ReceivedRequest asked = site_.requests().back();
  EXPECT_EQ(asked.header("If-None-Match"), "\"june\"");
  EXPECT_EQ(asked.header("If-Modified-Since"), "Sun, 01 Jun 2025 00:00:00 GMT");
  EXPECT_EQ(folderFiles(), before);

  // A redirect is followed to the file; a 304 to a request that asked
  // nothing of the kind is no data.
  site_.on("/moved", hostile::status(302, "", {"Location: /july.dat"}));
  site_.on("/july.dat", hostile::ok(dataOf(2025, 7)));
  const DataImportResult moved = updateSegmentData(optionsFor("/moved"));
  ASSERT_TRUE(moved.status.ok()) << moved.message();
  EXPECT_EQ(segmentDataInfo().month, 7);
  // A new address gets no validators from the stored source, so a 304 there would be an answer to
  // nothing that was asked.
  EXPECT_EQ(site_.requests().back().header("If-None-Match"), "");
}

// Every failure says why in one line and changes nothing.
TEST_F(SegmentUpdateTest, FailuresChangeNothing) {
  site_.on("/june.dat", hostile::ok(dataOf(2025, 6)));
  // June is imported first, so month 6 is the state every failure must leave in place.
  ASSERT_TRUE(updateSegmentData(optionsFor("/june.dat")).status.ok());
  const std::string july = dataOf(2025, 7);
  std::atomic<bool> stop{false};
  test::RefusingPort refusing;
  site_.on("/404", hostile::status(404, "not here"));
  site_.on("/html", hostile::ok("\n<!DOCTYPE html><html><body>Sign in</body></html>"));
  // Half the body is sent under a Content-Length for the whole file.
  site_.on("/cut", hostile::cutShort(july.substr(0, july.size() / 2), july.size()));
  site_.on("/large", hostile::ok(july));
  site_.on("/loop", hostile::status(302, "", {"Location: /loop"}));
  site_.on("/drip", hostile::drip(hostile::ok(july), 1000));
  site_.on("/silent", hostile::stallAfterHeaders(july.size()));
  // The progress callback sets stop once any byte arrives. The 30 s limits make sure only the
  // cancel can end this download.
  site_.on("/stop", hostile::drip(hostile::ok(july), 1000));
  site_.on("/garbage", hostile::ok("2507 this is no segment data at all"));
  site_.on("/unasked304", hostile::status(304));
  struct Case {
    const char* what;
    std::function<void(DataUpdateOptions&)> set;
    Status::Kind kind;
    const char* reason;
  };
  // Each case's path is its name, so the names must match the routes set above, except the two
  // cases that replace the URL.
  const std::vector<Case> cases = {
      {"no network", [&](DataUpdateOptions& o) { o.url = refusing.url("/phone.dat"); },
       Status::Kind::network, "连接被拒绝"},
      {"404", [](DataUpdateOptions&) {}, Status::Kind::network, "HTTP 404"},
      {"html", [](DataUpdateOptions&) {}, Status::Kind::invalidArgument, "网页，不是号段数据"},
      {"cut", [](DataUpdateOptions&) {}, Status::Kind::network, "下载不完整"},
      {"large", [](DataUpdateOptions& o) { o.limits.maxBodyBytes = 1 << 20; },
       Status::Kind::network, "文件超过 1 MB"},
      {"loop", [](DataUpdateOptions&) {}, Status::Kind::network, "重定向过多"},
      {"drip", [](DataUpdateOptions&) {}, Status::Kind::network, "超时"},
      {"silent", [](DataUpdateOptions&) {}, Status::Kind::network, "超时"},
      {"stop",
       [&](DataUpdateOptions& o) {
         o.cancel = &stop;
         o.limits.totalTimeoutMs = 30000;
         o.limits.stallTimeoutMs = 30000;
         o.progress = [&](std::size_t received, std::size_t expected) {
           EXPECT_EQ(expected, july.size());
           if (received > 0) stop = true;
         };
       },
       Status::Kind::cancelled, "已中断，在用的数据没有改变"},
      {"garbage", [](DataUpdateOptions&) {}, Status::Kind::invalidArgument, "认不出文件的格式"},
      {"unasked304", [](DataUpdateOptions&) {}, Status::Kind::network, "HTTP 304"},
      {"no http address", [](DataUpdateOptions& o) { o.url = "ftp://127.0.0.1/phone.dat"; },
       Status::Kind::invalidArgument, "不是 https:// 或 http:// 地址"},
  };
  const std::map<std::string, std::string> before = folderFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset because the stop case leaves the shared flag set.
    stop = false;
    DataUpdateOptions o = optionsFor(std::string("/") + c.what);
    c.set(o);
    const DataImportResult r = updateSegmentData(o);
    EXPECT_EQ(r.status.kind(), c.kind) << r.message();
    EXPECT_NE(r.message().find(c.reason), std::string::npos) << r.message();
    // Every failure is one line starting with the same prefix, whatever the cause.
    EXPECT_TRUE(r.message().starts_with("没有更新")) << r.message();
    EXPECT_EQ(r.message().find('\n'), std::string::npos) << r.message();
    EXPECT_EQ(segmentDataInfo().month, 6);
    EXPECT_EQ(folderFiles(), before);
  }
}

// Older data asks first, as an import does; a stop at every flush and rename
// leaves the old set or the new, with its source.
TEST_F(SegmentUpdateTest, OlderDataAsksAndEveryStepIsOldOrNew) {
  site_.on("/june.dat", hostile::ok(dataOf(2025, 6)));
  site_.on("/may.dat", hostile::status(200, dataOf(2025, 5), {"ETag: \"may\""}));
  ASSERT_TRUE(updateSegmentData(optionsFor("/june.dat")).status.ok());
  const std::map<std::string, std::string> june = folderFiles();
  DataUpdateOptions o = optionsFor("/may.dat");
  // May is older than June, so without force the update stops at needsConfirmation before writing
  // anything.
  const DataImportResult asked = updateSegmentData(o);
  EXPECT_EQ(asked.status.kind(), Status::Kind::needsConfirmation) << asked.message();
  EXPECT_NE(asked.message().find("它比在用的 2025 年 6 月的号段数据旧"), std::string::npos)
      << asked.message();
  EXPECT_EQ(folderFiles(), june);

  o.force = true;
  std::vector<std::map<std::string, std::string>> crashes;
  // Snapshots the folder at each named step, standing for a crash at that point.
  o.atStep = [&](const char*) { crashes.push_back(folderFiles()); };
  ASSERT_TRUE(updateSegmentData(o).status.ok());
  ASSERT_GE(crashes.size(), 5u);
  const fs::path folder = test::pathOf(home_.path()) / "haoduan";
  for (const auto& files : crashes) {
    // Each snapshot replaces the folder's contents, then a reload must find either May with its
    // ETag and URL, or June, which was served without an ETag.
    for (const auto& [name, bytes] : folderFiles()) fs::remove(folder / name);
    for (const auto& [name, bytes] : files)
      test::writeFile(home_.path() + "/haoduan/" + name, bytes);
    reloadSegmentData();
    const SegmentDataInfo info = segmentDataInfo();
    ASSERT_TRUE(info.imported);
    ASSERT_TRUE(info.month == 5 || info.month == 6) << info.month;
    EXPECT_EQ(info.source.etag, info.month == 5 ? "\"may\"" : "");
    EXPECT_EQ(info.source.url, site_.url(info.month == 5 ? "/may.dat" : "/june.dat"));
  }
}

}  // namespace
}  // namespace haoduan
