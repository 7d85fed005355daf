// The command line over the segment data: haoduan data and its import and
// reset, the per-segment carriers of --carrier and the long forms, and the
// offline source's whole province and its reasons for empty cities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "cli_fixture.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "support/temp_dir.h"

namespace haoduan::cli {
namespace {

// Splits output into rows at each newline; a trailing newline adds no empty row, so the count
// equals the printed lines. For example, "a\nb\n" gives two rows.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Splits one row at tabs. An empty field after the last tab is dropped, so "a\tb\t" gives two
// fields, not three; the seven-field check further down relies on the last column being non-empty.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

// A data folder of the test's own; the built-in data in use before and after.
class CliDataTest : public ::testing::Test {
 protected:
  // Points the data folder variable at this test's own temporary directory and then reloads, so
  // imports land there rather than in the user's folder.
  void SetUp() override {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", test::pathOf(home_.path()).wstring().c_str());
#else
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
#endif
    reloadSegmentData();
  }
  // Resets after every test so that data imported by one test is not what the next one starts
  // from.
  void TearDown() override {
    cli({"data", "reset"});
  }

  // A member rather than a shared folder: each test gets a fresh directory, and it is destroyed
  // only after TearDown, so the reset still finds it.
  test::TempDir home_;
};

// Shows the built-in data, imports a newer copy, checks that both the data report and the offline
// source name the new month, then resets back to built-in.
TEST_F(CliDataTest, ShowImportAndReset) {
  Result r = cli({"data"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "号段数据：2025 年 2 月（内置）\n号段：517258 个\n城市：339 个有号段\n");

  // Only the month changes, to May, so the file is newer than the built-in February data and
  // imports without --force.
  SegmentTable newer = builtInSegmentTable();
  newer.month = 5;
  const std::string file = home_.path() + "/phone.dat";
  test::writeFile(file, writePhoneDat(newer));
  r = cli({"data", "import", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2025 年 5 月（导入的）"), std::string::npos) << r.out;
  // The report names the stored file, which lies under the test's data folder.
  EXPECT_NE(r.out.find("文件：" + home_.path()), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("已导入 2025 年 5 月的号段数据"), std::string::npos) << r.err;
  // The offline source names the new month.
  r = cli({"segments", "海南省", "儋州", "--source", "offline"});
  EXPECT_NE(r.err.find("离线数据（2025 年 5 月的号段数据）"), std::string::npos) << r.err;

  r = cli({"data", "reset"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("（内置）"), std::string::npos) << r.out;
}

// Names GBK cannot spell open as typed, both ways.
TEST_F(CliDataTest, ImportAndExportNamesOutsideGbk) {
  SegmentTable newer = builtInSegmentTable();
  newer.month = 5;
  const std::string file = home_.path() + "/데이터 \xF0\x9F\x98\x80.dat";
  test::writeFile(file, writePhoneDat(newer));
  // The file's name holds characters outside GBK, and both import and export must reach it by that
  // name.
  Result r = cli({"data", "import", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2025 年 5 月（导入的）"), std::string::npos) << r.out;

  const std::string exported = home_.path() + "/내보내기 \xF0\x9F\x98\x80.tsv";
  r = cli({"data", "export", exported});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(exported), std::string::npos) << r.err;
  // The exported file must equal, byte for byte, what export without a path writes to standard
  // output.
  EXPECT_EQ(test::readFile(exported), cli({"data", "export"}).out);
}

TEST_F(CliDataTest, BadImportsSayWhyAndChangeNothing) {
  const std::string file = home_.path() + "/bad.dat";
  // Twelve bytes with embedded NULs, so the length is given explicitly; a plain literal would stop
  // at the first NUL.
  test::writeFile(file, std::string("2502\x08\0\0\0broken", 12));
  // Each case pairs arguments with a piece of the expected reason. Both must exit 1 and say the
  // built-in data is still in use.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"data", "import", file}, "phone.dat 文件"},
      {{"data", "import", home_.path() + "/none.dat"}, "文件不存在"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(args.back());
    const Result r = cli(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("仍在使用内置的 2025 年 2 月的号段数据"), std::string::npos) << r.err;
  }
  // With no file named, this is a usage error: exit 2 and the single message, unlike the exit 1 of
  // a file that cannot be used.
  const Result missing = cli({"data", "import"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "haoduan: 缺少要导入的数据文件\n");
}

// Older data than the data in use is imported only with --force.
TEST_F(CliDataTest, ImportAsksAndForceGoesAhead) {
  // One table is reused with its month changed between writes, so june.dat and may.dat differ only
  // in month. June is imported first, which makes May older than the data in use.
  SegmentTable table = builtInSegmentTable();
  table.month = 6;
  const std::string june = home_.path() + "/june.dat", may = home_.path() + "/may.dat";
  test::writeFile(june, writePhoneDat(table));
  table.month = 5;
  test::writeFile(may, writePhoneDat(table));
  ASSERT_EQ(cli({"data", "import", june}).code, 0);

  // Refused: exit 1, nothing on standard output, and the reason names --force and the June data
  // still in use.
  Result r = cli({"data", "import", may});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("它比在用的 2025 年 6 月的号段数据旧。确定要换用它，请加上 --force 再导入；"
                       "仍在使用导入的 2025 年 6 月的号段数据"),
            std::string::npos)
      << r.err;
  r = cli({"data", "import", may, "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2025 年 5 月（导入的）"), std::string::npos) << r.out;
}

// Ctrl+C or SIGTERM during an import: the data stays, exit 128 + signal.
TEST_F(CliDataTest, InterruptedImportKeepsTheData) {
  SegmentTable table = builtInSegmentTable();
  table.month = 6;
  const std::string file = home_.path() + "/june.dat";
  test::writeFile(file, writePhoneDat(table));
  // Each signal maps to 128 plus its number: 2 gives 130 and 15 gives 143.
  for (const auto& [sig, code] : std::vector<std::pair<int, int>>{{2, 130}, {15, 143}}) {
    SCOPED_TRACE(sig);
    CliInterrupt interrupt;
    interrupt.signal = sig;
    interrupt.stopWriting = true;
    CliEnvironment env = quickEnvironment();
    env.interrupt = &interrupt;
    const Result r = cli({"data", "import", file}, "", env);
    EXPECT_EQ(r.code, code);
    EXPECT_NE(r.err.find("已中断，在用的数据没有改变；仍在使用内置的 2025 年 2 月的号段数据"),
              std::string::npos)
        << r.err;
    // After each interrupted run, the data report still shows no imported data.
    EXPECT_EQ(cli({"data"}).out.find("（导入的）"), std::string::npos);
  }
}

// The exported table imports again and answers alike; `segments --long`
// output, several provinces one after another, imports too.
TEST_F(CliDataTest, ExportAndLongOutputImport) {
  // The first element is the subcommand. The same argument list is run before and after
  // re-importing the export, and the outputs must match.
  const std::vector<std::string> numbers = {"lookup",      "--long",      "13800138000",
                                            "13003601234", "19200001234", "16210241234",
                                            "13452401234"};
  const Result builtIn = cli(numbers);
  ASSERT_EQ(builtIn.code, 0) << builtIn.err;
  const std::vector<std::string> hangzhou = {"segments", "浙江省",  "杭州",
                                             "--source", "offline", "--long"};
  const std::string hangzhouBuiltIn = cli(hangzhou).out;

  Result r = cli({"data", "export"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The export starts with a data version line and then a tab-separated column header.
  EXPECT_TRUE(r.out.starts_with("# data version 20250201\nsegment\tprovince\tcity\tcarrier\t"))
      << r.out.substr(0, 100);
  const std::string file = home_.path() + "/号段.tsv";
  r = cli({"data", "export", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::readFile(file), cli({"data", "export"}).out);
  r = cli({"data", "import", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("（导入的）"), std::string::npos) << r.out;
  EXPECT_EQ(cli(numbers).out, builtIn.out);

  std::string longForm;
  // Concatenates the long output of five provinces. The result covers fewer cities than the 339 in
  // use, so a plain import is refused and only --force takes it.
  for (const char* province : {"广东省", "江苏省", "浙江省", "山东省", "河南省"}) {
    r = cli({"segments", province, "--source", "offline", "--long"});
    ASSERT_EQ(r.code, 0) << r.err;
    longForm += r.out;
  }
  const std::string partial = home_.path() + "/long.tsv";
  test::writeFile(partial, longForm);
  r = cli({"data", "import", partial});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("个城市有号段，在用的有 339 个"), std::string::npos) << r.err;
  r = cli({"data", "import", partial, "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The long form carries no version line, so the forced import warns about that.
  EXPECT_NE(r.err.find("文件没有写明数据版本"), std::string::npos) << r.err;
  EXPECT_EQ(cli(hangzhou).out, hangzhouBuiltIn);
  // Beijing is not among the five provinces, so 13800138000 loses its place but keeps its carrier,
  // as a carrier-only answer.
  EXPECT_EQ(cli({"lookup", "13800138000"}).out, "13800138000\t未知\t未知\t中国移动\n");
}

// A stored file that is not used is named, with what to do.
TEST_F(CliDataTest, IgnoredStoredFileIsNamed) {
  // Writes a 2024 table straight into the stored file's place, skipping import. After the reload,
  // the built-in data stays in use and the ignored file is reported until reset.
  SegmentTable old = builtInSegmentTable();
  old.year = 2024;
  std::filesystem::create_directories(test::pathOf(home_.path() + "/haoduan"));
  test::writeFile(home_.path() + "/haoduan/segments.dat", writePhoneDat(old));
  reloadSegmentData();
  const Result r = cli({"data"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("（内置）"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("导入的号段数据没有用上：它是 2024 年 2 月的号段数据，比内置的"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("haoduan data reset"), std::string::npos) << r.err;
  EXPECT_EQ(cli({"data", "reset"}).code, 0);
  // Once reset, the data report writes nothing to standard error.
  EXPECT_EQ(cli({"data"}).err, "");
}

TEST_F(CliDataTest, CarriersArePerSegment) {
  struct Case {
    const char* list;
    std::vector<std::string> allowed;
  };
  // The carrier list matches per segment. 虚拟 allows all four virtual carriers, while 移动 allows
  // only 中国移动 and not 移动虚拟.
  const std::vector<Case> cases = {
      {"虚拟", {"移动虚拟", "联通虚拟", "电信虚拟", "广电虚拟"}},
      {"联通虚拟", {"联通虚拟"}},
      {"移动", {"中国移动"}},
      {"广电", {"中国广电"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Result r =
        cli({"segments", "直辖市", "北京", "--source", "offline", "--long", "--carrier", c.list});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> got = lines(r.out);
    EXPECT_FALSE(got.empty());
    for (const std::string& line : got) {
      const std::vector<std::string> f = fields(line);
      ASSERT_EQ(f.size(), 7u) << line;
      // Column 3 is the carrier, and columns 5 and 6 are Beijing's area code and postcode.
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), f[3]), c.allowed.end()) << line;
      EXPECT_EQ(f[5], "010") << line;
      EXPECT_EQ(f[6], "100000") << line;
    }
  }
}

// The long form adds area code, postcode and the data's own place name where
// the directory folds it into another city.
// --data uses a file for one run of lookup, segments or generate, checked
// as an import is; nothing is stored, and a file that cannot be used stops
// the command before it writes anything.
TEST_F(CliDataTest, DataFileForOneRun) {
  // Drops every run that contains 1380013 and recounts segmentCount from the runs left, so the
  // file's count agrees with its runs. For example, a run with first 1380010 and count 10
  // satisfies 1380010 <= 1380013 < 1380020 and is removed.
  SegmentTable without = builtInSegmentTable();
  std::erase_if(without.runs, [](const SegmentRun& run) {
    return run.first <= 1380013 && 1380013 < run.first + run.count;
  });
  without.segmentCount = 0;
  for (const SegmentRun& run : without.runs) without.segmentCount += run.count;
  const std::string file = home_.path() + "/without.dat";
  test::writeFile(file, writePhoneDat(without));
  const std::string damaged = home_.path() + "/damaged.dat";
  // The damaged file is the first 4000 bytes of a valid one.
  test::writeFile(damaged, writePhoneDat(without).substr(0, 4000));

  Result r = cli({"lookup", "13800138000", "--data", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "13800138000\t未知\t未知\t中国移动\n");
  // In the given file the prefix has no segments, so the output is empty but the exit is still 0.
  r = cli(
      {"segments", "北京", "北京", "--source", "offline", "--prefix", "1380013", "--data", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The damaged file must stop generate with kExitFailure before the output file for Beijing is
  // created.
  r = cli({"generate", "直辖市", "北京", "--source", "offline", "--prefix", "1380013", "--data",
           damaged, "--folder", home_.path()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("无法使用号段数据"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(test::pathOf(home_.path() + "/直辖市_北京.txt")));
  // Nothing was imported.
  reloadSegmentData();
  // After a reload, the built-in data is still in use and 13800138000 is in Beijing again.
  r = cli({"data"});
  EXPECT_NE(r.out.find("（内置）"), std::string::npos) << r.out;
  r = cli({"lookup", "13800138000"});
  EXPECT_EQ(r.out, "13800138000\t北京\t北京\t中国移动\n");
}

// Columns after the carrier are area code, postcode and the data's own place. The last is empty
// unless the data names a place the city is folded from, such as 黔江 under 重庆 and 克州 under 克孜勒苏.
// 14300001234 is unknown in all six columns.
TEST_F(CliDataTest, LookupLongAddsAreaCodePostcodeAndTheDataPlace) {
  const Result r =
      cli({"lookup", "--long", "16210241234", "14300001234", "13452201234", "13040471234"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "16210241234\t天津\t天津\t移动虚拟\t022\t300000\t\n"
            "14300001234\t未知\t未知\t未知\t未知\t未知\t\n"
            "13452201234\t重庆\t重庆\t中国移动\t023\t409000\t黔江\n"
            "13040471234\t新疆\t克孜勒苏\t中国联通\t0908\t845350\t克州\n");
}

TEST_F(CliDataTest, OfflineProvinceIsWholeAndEmptyCitiesSayWhy) {
  Result r = cli({"segments", "福建省", "--source", "offline", "--long"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> got = lines(r.out);
  // A province query lists every segment of Fujian. Column 2 is the city, and 2868 of the 15213
  // rows are Quanzhou.
  EXPECT_EQ(got.size(), 15213u);
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const std::string& l) { return fields(l)[2] == "泉州"; }),
            2868);

  // Wujiaqu has no segments of its own, so nothing is printed; the reason on standard error names
  // 昌吉 instead.
  r = cli({"segments", "新疆", "五家渠", "--source", "offline"});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("五家渠 的号码段：号段数据没有单列五家渠，它的号码记在昌吉名下"),
            std::string::npos)
      << r.err;
}

// data update from a server on 127.0.0.1: the data and its source shown,
// a second update up to date, a failure said in one line with exit 1.
TEST_F(CliDataTest, UpdateShowsSourceAndSaysUpToDate) {
  test::HostileServer site;
  SegmentTable june = builtInSegmentTable();
  june.month = 6;
  // The first request gets status 200 with the June table and an ETag header. Later the same path
  // answers 304, which must read as already up to date.
  site.on("/phone.dat", test::hostile::status(200, writePhoneDat(june), {"ETag: \"6\""}));
  const std::string url = site.url("/phone.dat");
  Result r = cli({"data", "update", url});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("已更新为 2025 年 6 月的号段数据"), std::string::npos) << r.err;
  r = cli({"data"});
  EXPECT_NE(r.out.find("来源：" + url + "\n更新于：20"), std::string::npos) << r.out;

  site.on("/phone.dat", test::hostile::status(304));
  r = cli({"data", "update", url, "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("已是最新"), std::string::npos) << r.err;

  site.on("/gone", test::hostile::status(404));
  r = cli({"data", "update", site.url("/gone")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("HTTP 404；仍在使用导入的 2025 年 6 月的号段数据\n"), std::string::npos)
      << r.err;
  // The failure must fit on exactly one line of standard error.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // A zero timeout is rejected as a usage error, with exit 2.
  EXPECT_EQ(cli({"data", "update", url, "--timeout", "0"}).code, 2);
}

// Ctrl+C while the file downloads: nothing changes, exit 130.
TEST_F(CliDataTest, InterruptedUpdateKeepsTheData) {
  test::HostileServer site;
  site.on("/slow", test::hostile::stallAfterHeaders(5000000));
  CliInterrupt interrupt;
  interrupt.press(2);
  CliEnvironment env = quickEnvironment();
  env.interrupt = &interrupt;
  const Result r = cli({"data", "update", site.url("/slow")}, "", env);
  // Signal 2 gives exit 130, as in the import test, and the data report then shows no imported
  // data.
  EXPECT_EQ(r.code, 130);
  EXPECT_NE(r.err.find("没有更新：已中断，在用的数据没有改变"), std::string::npos) << r.err;
  EXPECT_EQ(cli({"data"}).out.find("（导入的）"), std::string::npos);
}

}  // namespace
}  // namespace haoduan::cli
