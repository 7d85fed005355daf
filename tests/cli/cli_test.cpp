#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "app/generation_job.h"
#include "app/harvest_job.h"
#include "app/region_lists.h"
#include "cli_fixture.h"
#include "data/embedded.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "support/fake_controls.h"
#include "support/fixture_site.h"
#include "support/full_buffer.h"
#include "support/hostile_server.h"
#include "support/loopback_server.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "support/window_picks.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan::cli {
namespace {

namespace fs = std::filesystem;
using test::FakeControls;

// UTF-8 lines of space-terminated GBK segments, as `segments` prints them.
std::string asLines(std::string_view segments) {
  std::string s;
  for (const Text& m : splitText(segments, " ")) s += gbkToUtf8(m) + "\n";
  return s;
}

using test::referenceBlocks;

using test::pickInWindow;

// What the window's 生成 writes into folder for this box, and under which name.
struct WindowFile {
  std::string name;  // relative to the folder, UTF-8
  std::string bytes;
};

WindowFile windowGenerate(const std::string& folder, const std::string& province,
                          const std::string& item, const std::string& box,
                          const Text& harvestFrom = Text()) {
  FakeControls controls;
  SharedState state;
  pickInWindow(controls, province, item);
  if (!harvestFrom.empty()) {
    runHarvest(controls, state, harvestFrom);
  } else {
    controls.setEditText(EditBox::segments, Text(box));
  }
  controls.setEditText(EditBox::path, utf8ToGbk(folder + "/"));
  EXPECT_TRUE(state.tryBeginGeneration());
  GenerationReport report = runGeneration(controls, state);
  EXPECT_FALSE(report.failed());
  std::string name = gbkToUtf8(report.fileName).substr(folder.size() + 1);
  return {name, test::readFile(folder + "/" + name)};
}

// ---- Lists, help and usage errors.

TEST(CliLists, ProvincesAndCitiesAsTheWindowShowsThem) {
  std::string provinces;
  for (const Text& p : regionProvinces()) provinces += gbkToUtf8(p) + "\n";
  Result r = cli({"provinces"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, provinces);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("直辖市\n浙江省\n", 0), 0u);

  std::string cities;
  for (const RegionCity& c : regionCities(gbk("浙江省"))) {
    cities += gbkToUtf8(c.name) + "\t" + gbkToUtf8(c.slug) + "\n";
  }
  for (const char* arg : {"浙江省", "浙江"}) {
    r = cli({"cities", arg});
    EXPECT_EQ(r.code, kExitOk) << arg;
    EXPECT_EQ(r.out, cities) << arg;
  }
  EXPECT_EQ(r.out.rfind("杭州\thangzhou\n", 0), 0u);
}

// Provinces as people write them: the list's heading, the official full
// name, the short name and the pinyin, in every command; a municipality by
// its own name.
TEST(CliLists, EveryProvinceByItsFullShortAndPinyinName) {
  Result r = cli({"provinces", "--long"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  size_t rows = 0;
  for (size_t at = 0; at < r.out.size(); ++rows) {
    const size_t end = r.out.find('\n', at);
    std::vector<std::string> cells;
    std::istringstream line(r.out.substr(at, end - at));
    for (std::string cell; std::getline(line, cell, '\t');) cells.push_back(cell);
    at = end + 1;
    ASSERT_EQ(cells.size(), 4u) << r.out;
    const std::string cities = cli({"cities", cells[0]}).out;
    ASSERT_NE(cities, "");
    for (const std::string& spelling : cells) {
      SCOPED_TRACE(spelling);
      Result byName = cli({"cities", spelling});
      EXPECT_EQ(byName.code, kExitOk) << byName.err;
      EXPECT_EQ(byName.out, cities);
    }
  }
  EXPECT_EQ(rows, regionProvinces().size());

  const struct {
    const char* typed;
    const char* heading;
  } named[] = {
      {"黑龙江省", "黑龙江"},       {"内蒙古自治区", "内蒙古"}, {"广西壮族自治区", "广西"},
      {"新疆维吾尔自治区", "新疆"}, {"西藏自治区", "西藏"},     {"宁夏回族自治区", "宁夏"},
      {"浙江", "浙江省"},           {"zhejiang", "浙江省"},     {"HeiLongJiang", "黑龙江"},
      {"shaanxi", "陕西省"},        {"shanxi", "山西省"},
  };
  for (const auto& n : named) {
    SCOPED_TRACE(n.typed);
    EXPECT_EQ(cli({"cities", n.typed}).out, cli({"cities", n.heading}).out);
    Result typed = cli({"segments", n.typed, "--source", "offline"});
    EXPECT_EQ(typed.code, kExitOk) << typed.err;
    EXPECT_EQ(typed.out, cli({"segments", n.heading, "--source", "offline"}).out);
    EXPECT_NE(typed.out, "");
  }
  // The file keeps the list's heading, as the window names it.
  test::TempDir dir;
  r = cli({"generate", "黑龙江省", "哈尔滨", "--segments", "-", "--folder", dir.path(), "-q"},
          "1380571\n");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"黑龙江_哈尔滨.txt"});

  // A municipality alone, as its own province.
  const std::string beijing = cli({"segments", "直辖市", "北京", "--source", "offline"}).out;
  ASSERT_NE(beijing, "");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"北京"},
                                               {"北京市"},
                                               {"beijing"},
                                               {"北京", "全部"},
                                               {"北京", "北京"}}) {
    SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
    std::vector<std::string> full = {"segments"};
    full.insert(full.end(), args.begin(), args.end());
    full.insert(full.end(), {"--source", "offline"});
    r = cli(full);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, beijing);
  }
  EXPECT_EQ(cli({"cities", "北京"}).out, "北京\tbeijing\n");
}

TEST(CliUsage, HelpOnEveryCommand) {
  for (std::string cmd : {"", "provinces", "cities", "segments", "generate", "lookup"}) {
    SCOPED_TRACE(cmd);
    std::vector<std::string> args;
    if (!cmd.empty()) args.push_back(cmd);
    args.push_back("--help");
    Result r = cli(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("用法: haoduan" + (cmd.empty() ? "" : " " + cmd)), std::string::npos)
        << r.out;
  }
  Result r = cli({"generate", "-h"});
  EXPECT_NE(r.out.find("--segments FILE|-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("追加在原有内容之后"), std::string::npos);
}

TEST(CliUsage, MistakesExitTwoWithOneLineNamingTheClosestNames) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{}, "缺少命令"},
      {{"bogus"}, "bogus"},
      {{"segments"}, "缺少省份"},
      {{"cities"}, "缺少省份"},
      {{"cities", "浙"}, "最接近的：浙江省"},
      {{"segments", "浙江省", "杭"}, "最接近的：杭州（hangzhou）"},
      {{"segments", "浙江省", "hanzhou"}, "最接近的：杭州（hangzhou）"},
      {{"segments", "北京", "杭州"}, "北京 是直辖市，没有城市“杭州”"},
      {{"segments", "杭州"}, "杭州 是 浙江省 的城市，请写 浙江省 杭州"},
      {{"segments", "zhejain"}, "最接近的：浙江省（zhejiang）"},
      {{"generate", "浙江省", "beijing"}, "请写 直辖市 北京"},
      {{"segments", "浙江省", "杭州", "--source", "web"},
       "--source 只能是 site、offline、auto 或 merge"},
      {{"segments", "浙江省", "杭州", "--source", "offline", "--site", "http://127.0.0.1:9/"},
       "--site"},
      {{"generate", "浙江省", "--segments", "f", "--source", "site"}, "--source"},
      {{"generate", "浙江省", "--segments", "f", "--site", "http://127.0.0.1:9/"}, "--site"},
      {{"generate", "浙江省", "--folder", "a", "-o", "b"}, "--output"},
      {{"segments", "浙江省", "杭州", "extra"}, "多余的参数“extra”"},
      // In the order given.
      {{"cities", "浙江省", "a", "b"}, "多余的参数“a b”"},
      {{"cities", "浙江省", "a", "--bogus", "x"}, "不认识的选项“--bogus”"},
      // CLI11's own mistakes, in Chinese.
      {{"segments", "浙江省", "--timeout", "5s"}, "--timeout 要一个数，不是“5s”"},
      {{"segments", "浙江省", "--bogus"}, "不认识的选项“--bogus”"},
      {{"generate", "浙江省", "--segments"}, "--segments 后面缺少值"},
      // --site: user information, IPv6.
      {{"segments", "浙江省", "--site", "http://u:s3cret@127.0.0.1:9/"}, "用户名或密码"},
      {{"segments", "浙江省", "--site", "http://[::1]:9/"}, "IPv6"},
      // Empty values do not silently mean the default.
      {{"generate", "浙江省", "-o", ""}, "--output 的值是空的"},
      {{"generate", "浙江省", "--folder", ""}, "--folder 的值是空的"},
      {{"generate", "浙江省", "--mask", ""}, "--mask 的值是空的"},
      {{"generate", "浙江省", "--segments", ""}, "--segments 的值是空的"},
      // A character GBK cannot hold would become "?" on every card.
      {{"generate", "浙江省", "--format", "vcf", "--name", "客户\xF0\x9F\x98\x80"}, "GBK"},
      // A huge mistaken token is cut short in the message.
      {{"generate", "浙江省", "--sample", std::string(20000, 'x')}, "（共 20000 字节）"},
      {{std::string(20000, 'y')}, "（共 20000 字节）"},
      {{"segments", std::string(20000, 'z')}, "（共 20000 字节）"},
      // A control character the user gave never reaches the terminal as it
      // is (an ESC would start a colour or move the cursor).
      {{"segments", "浙江省", "--source", "x\x1b[31mRED"}, "不是“x?[31mRED”"},
      {{"x\x1b[2J"}, "未知的命令“x?[2J”"},
      {{"segments", "浙江省", "--bogus\x1b[31m"}, "不认识的选项“--bogus?[31m”"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Result r = cli(c.args, "1380571\n");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("haoduan: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
    for (char ch : r.err.substr(0, r.err.size() - 1)) {
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << r.err;
    }
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 400u);
    for (const char* english :
         {"The following", "Could not", "Expected", "required", "was given"}) {
      EXPECT_EQ(r.err.find(english), std::string::npos) << r.err;
    }
  }
}

// The program's own options may follow the command and its arguments.
TEST(CliUsage, GlobalOptionsAfterTheCommand) {
  std::string chosen = "none";
  CliEnvironment env;
  env.chooseEncoding = [&](const std::string& encoding, bool) { chosen = encoding; };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--encoding", "gbk", "cities", "浙江省"},
        std::vector<std::string>{"cities", "浙江省", "--encoding", "gbk"},
        std::vector<std::string>{"cities", "--encoding", "gbk", "浙江省"}}) {
    SCOPED_TRACE(args[1]);
    chosen = "none";
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(runCli(args, in, out, err, env), kExitOk) << err.str();
    EXPECT_EQ(chosen, "gbk");
    EXPECT_EQ(out.str().rfind("杭州\thangzhou\n", 0), 0u);
  }
  Result r = cli({"cities", "浙江省", "--version"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out.rfind("haoduan ", 0), 0u);

  // A value it does not take names the option and the values it takes.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--encoding", "big5", "cities", "浙江省"},
        std::vector<std::string>{"cities", "浙江省", "--encoding", "big5"}}) {
    chosen = "none";
    r = cli(args, "", env);
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(chosen, "none");
    EXPECT_EQ(r.err,
              "haoduan: --encoding 只能是 utf-8 或 gbk，不是“big5”（haoduan --help 查看用法）\n");
  }
}

// The notes of an example block start in one column on a terminal, however
// many Chinese characters the commands before them hold.
TEST(CliUsage, ExampleNotesStandInOneColumn) {
  for (const char* cmd : {"cities", "segments", "generate", "data"}) {
    SCOPED_TRACE(cmd);
    const std::string help = cli({cmd, "--help"}).out;
    const size_t block = help.find("例子：\n");
    ASSERT_NE(block, std::string::npos);
    std::istringstream lines(help.substr(block + std::string("例子：\n").size()));
    std::set<int> columns;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
      const size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) continue;  // an example without a note
      const size_t note = line.find_first_not_of(' ', gap);
      columns.insert(displayWidth(std::string_view(line).substr(0, note)));
    }
    EXPECT_EQ(columns.size(), 1u) << help;
  }
}

// Help that cannot be written (--help > /dev/full) is no success.
TEST(CliUsage, HelpThatCannotBeWrittenFails) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"generate", "--help"}}) {
    test::FullBuf buf(10);
    std::ostream out(&buf);
    std::istringstream in;
    std::ostringstream err;
    EXPECT_EQ(runCli(args, in, out, err), kExitFailure) << args[0];
    EXPECT_NE(err.str().find("无法写出帮助"), std::string::npos) << err.str();
  }
}

// Run from a folder that was deleted meanwhile: the output has no default
// place, and the message says what to do instead of the library's English.
TEST(CliOutput, DeletedCurrentFolderIsSaidInChinese) {
  const fs::path before = fs::current_path();
  test::TempDir dir;
  const fs::path gone = test::pathOf(dir.path() + "/gone");
  fs::create_directory(gone);
  fs::current_path(gone);
  std::error_code ec;
  fs::remove(gone, ec);
  if (ec) {
    // Windows keeps a folder some process works in from being deleted.
    fs::current_path(before);
    GTEST_SKIP() << "the system keeps the current folder: " << ec.value();
  }
  Result r = cli({"generate", "浙江省", "--segments", "-"}, "1380571\n");
  fs::current_path(before);
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("无法确定当前文件夹"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("filesystem"), std::string::npos) << r.err;
}

// /dev/null keeps nothing: no word of appending after old content.
TEST(CliOutput, DeviceAsOutputIsNotDescribedAsAppending) {
  Result r = cli({"generate", "浙江省", "--segments", "-", "-o", "/dev/null"}, "1380571\n");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.err.find("/dev/null"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("追加"), std::string::npos) << r.err;
}

// ---- segments.

TEST(CliSegments, OfflineSourceByNameSlugAndAllCities) {
  const Text hangzhou = offlineSegments(gbk("浙江省"), gbk("杭州"));
  ASSERT_GT(splitText(hangzhou, " ").size(), 1000u);
  for (const char* city : {"杭州", "HangZhou"}) {
    Result r = cli({"segments", "浙江省", city, "--source", "offline"});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == asLines(hangzhou)) << city;
  }

  Text all;
  for (const RegionCity& c : regionCities(gbk("浙江省")))
    all += offlineSegments(c.province, c.name);
  for (std::vector<std::string> args : {std::vector<std::string>{"segments", "浙江", "全部"},
                                        std::vector<std::string>{"segments", "浙江省"}}) {
    args.insert(args.end(), {"--source", "offline"});
    Result r = cli(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_TRUE(r.out == asLines(all));
  }
}

TEST(CliSegments, CityTheOfflineDataDoesNotKnowIsNotedNotFailed) {
  for (const Text& p : regionProvinces()) {
    for (const RegionCity& c : regionCities(p)) {
      if (!offlineSegments(p, c.name).empty()) continue;
      Result r = cli({"segments", gbkToUtf8(p), gbkToUtf8(c.name), "--source", "offline"});
      EXPECT_EQ(r.code, kExitOk);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("中没有 " + gbkToUtf8(c.name) + " 的号码段"), std::string::npos)
          << r.err;
      return;
    }
  }
  GTEST_SKIP() << "the offline data knows every city";
}

// The whole province with the fallback: the data's cities the directory lacks
// (泉州) come after the directory's, from the data, and are named apart.
TEST_F(CliSite, AutoOverAWholeProvinceBringsTheCitiesTheDirectoryLacks) {
  Text all;
  for (const RegionCity& c : regionCities(gbk("福建省")))
    all += offlineSegments(c.province, c.name);
  all += offlineSegments(gbk("福建省"), gbk("泉州"));
  for (const char* source : {"auto", "merge"}) {
    Result r = cli({"segments", "福建省", "--site", deadRoot(), "--source", source, "-q"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(r.out == asLines(all)) << source;
    EXPECT_NE(r.err.find("haoduan: 泉州 不在城市列表中，号码段取自离线数据（" + segmentDataLabel() +
                         "）\n"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(CliSite, SegmentsFromTheSiteOnePerLine) {
  for (const char* source : {"site", "auto"}) {
    Result r = cli({"segments", "浙江省", "杭州", "--site", site.root(), "--source", source});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.out, asLines(test::kHangzhouSegments));
    EXPECT_EQ(r.err, "");
  }
  // The site root without its slash works the same.
  std::string root = site.root();
  root.pop_back();
  EXPECT_EQ(cli({"segments", "浙江省", "杭州", "--site", root}).out,
            asLines(test::kHangzhouSegments));
}

TEST_F(CliSite, AllCitiesAskEveryCityPageOnce) {
  // The other cities' pages answer 404: failed pages (never asked again), no segments.
  const int before = site.server().requestCount();
  const int cityPages = static_cast<int>(regionCities(gbk("浙江省")).size());
  Result r = cli({"segments", "浙江省", "--site", site.root(), "--source", "site"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.out, asLines(test::kHangzhouSegments));
  const std::string missing = std::to_string(cityPages - 1);
  EXPECT_EQ(r.err, "haoduan: 有 " + missing + " 个页面未能获取（" + missing +
                       " 个页面 HTTP 404），号码段列表可能不完整\n");
  EXPECT_EQ(site.server().requestCount() - before, cityPages + 4);  // + Hangzhou's prefix pages

  // With the fallback, the offline data stands in for each of them, and says so once.
  r = cli({"segments", "浙江省", "--site", site.root()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.rfind(asLines(test::kHangzhouSegments), 0), 0u);
  EXPECT_NE(r.err.find("宁波、温州"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("的号码段取自离线数据（" + segmentDataLabel() + "）：网站没有给出号码段（" +
                       missing + " 个页面 HTTP 404）"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("不完整"), std::string::npos) << r.err;
}

TEST_F(CliSite, AutoTakesTheOfflineSegmentsWhenTheCityPageGetsNoAnswer) {
  Result r = cli({"segments", "浙江省", "杭州", "--site", deadRoot()});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_TRUE(r.out == asLines(offlineSegments(gbk("浙江省"), gbk("杭州"))));
  EXPECT_EQ(r.err, "haoduan: 杭州 的号码段取自离线数据（" + segmentDataLabel() +
                       "）：网站没有给出号码段（1 个页面连接被拒绝）\n");
  EXPECT_EQ(r.err.find("不完整"), std::string::npos);

  // Without the fallback the list is empty and the exit code says so.
  r = cli({"segments", "浙江省", "杭州", "--site", deadRoot(), "--source", "site"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "haoduan: 有 1 个页面未能获取（1 个页面连接被拒绝），号码段列表可能不完整\n");
}

TEST_F(CliSite, APrefixPageWithoutAnswerFailsEvenWithTheFallback) {
  site.dropped("//HAODUAN/139/hangzhou.htm");
  for (const char* source : {"site", "auto"}) {
    Result r = cli({"segments", "浙江省", "杭州", "--site", site.root(), "--source", source});
    EXPECT_EQ(r.code, kExitFailure);
    // What was fetched is still printed.
    EXPECT_EQ(r.out, asLines("1300571 1300572 1300573 1880571 1880572 1300571 1300572 1300573 "));
    EXPECT_NE(r.err.find("有 1 个页面未能获取"), std::string::npos) << r.err;
  }
}

// ---- generate.

TEST_F(CliSite, GenerateFromFileWritesWhatTheWindowWritesForTheSameMembers) {
  // One read of a segment file ends 64 KiB in: what stands across that edge.
  const auto acrossTheRead = [](std::string_view before, std::string_view after) {
    return std::string(65536 - before.size(), ' ') + std::string(before) + std::string(after);
  };
  const auto utf16le = [](std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  };
  struct Case {
    std::string file;  // what the user gives with --segments
    std::string box;   // 编辑框2 holding the same members (UTF-8 here; GBK in the box)
    std::string city;  // argument
    std::string item;  // the window's 组合框3 item
  } cases[] = {
      {"1380571\n1380572\n", "1380571 1380572 ", "杭州", "杭州,hangzhou"},
      {"\xEF\xBB\xBF"
       "1380571\r\n\r\n 12\t1380572  ",
       "1380571 12 1380572 ", "hangzhou", "杭州,hangzhou"},
      {std::string(120, '9') + " 1380573", std::string(120, '9') + " 1380573 ", "", "全部,"},
      // Text as typed with a Chinese input method or pasted from a document:
      // full-width digits, alone or mixed, the full-width space, CR line ends,
      // a repeat, full-width digits of the wrong length (left out by both).
      {"１３８０５７１\u30001３8０572\r1380573\r\n１３８０５７１\t１３８０５７\n",
       "１３８０５７１\u30001３8０572\r1380573\r\n１３８０５７１\t１３８０５７\n", "杭州",
       "杭州,hangzhou"},
      {"1380571\u3000\u3000１３８０５７２", "1380571\u3000\u3000１３８０５７２", "", "全部,"},
      // A full-width digit and a full-width space cut by the edge of a read.
      {acrossTheRead("1380571 \xEF", "\xBC\x91３８０５７２"),
       acrossTheRead("1380571 \xEF", "\xBC\x91３８０５７２"), "杭州", "杭州,hangzhou"},
      {acrossTheRead("1380571\xE3\x80",
                     "\x80"
                     "1380572"),
       acrossTheRead("1380571\xE3\x80",
                     "\x80"
                     "1380572"),
       "杭州", "杭州,hangzhou"},
      // UTF-16 (Windows PowerShell's >) with full-width digits.
      {utf16le(u"１３８０５７１\u30001380572"), "１３８０５７１\u30001380572", "杭州",
       "杭州,hangzhou"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.substr(0, 30));
    const std::string cliDir = dir.path() + "/cli" + std::to_string(k);
    const std::string winDir = dir.path() + "/win" + std::to_string(k++);
    fs::create_directory(test::pathOf(cliDir));
    fs::create_directory(test::pathOf(winDir));
    test::writeFile(dir.path() + "/segments.txt", c.file);

    std::vector<std::string> args = {"generate", "浙江省"};
    if (!c.city.empty()) args.push_back(c.city);
    args.insert(args.end(), {"--segments", dir.path() + "/segments.txt", "--folder", cliDir});
    Result r = cli(args);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");

    WindowFile window = windowGenerate(winDir, "浙江省", c.item, std::string(utf8ToGbk(c.box)));
    EXPECT_EQ(window.name, "浙江省_" + textLeftOfFirst(c.item, ",") + ".txt");
    EXPECT_EQ(filesIn(cliDir), std::vector<std::string>{window.name});
    std::string got = test::readFile(cliDir + "/" + window.name);
    EXPECT_EQ(got.size(), window.bytes.size());
    EXPECT_TRUE(got == window.bytes);

    // The same bytes from standard input to standard output, and to a named file.
    args = {"generate", "浙江省", "--segments", "-", "-o", "-", "--quiet"};
    r = cli(args, c.file);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err.find("已写出"), std::string::npos);  // quiet: no closing line
    EXPECT_TRUE(r.out == window.bytes);
    const std::string named = cliDir + "/named.txt";
    EXPECT_EQ(cli({"generate", "浙江省", "--segments", "-", "--output", named}, c.file).code,
              kExitOk);
    EXPECT_TRUE(test::readFile(named) == window.bytes);
  }
}

TEST_F(CliSite, GenerateAfterAHarvestWritesWhatTheWindowWrites) {
  const std::string cliDir = dir.path() + "/cli", winDir = dir.path() + "/win";
  fs::create_directory(test::pathOf(cliDir));
  fs::create_directory(test::pathOf(winDir));
  Result r = cli({"generate", "浙江省", "杭州", "--site", site.root(), "--folder", cliDir + "/"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.err, "haoduan: 已写出 9 个号码段（90000 个号码）：" + cliDir + "/浙江省_杭州.txt\n");
  WindowFile window = windowGenerate(winDir, "浙江省", "杭州,hangzhou", "", Text(site.root()));
  EXPECT_TRUE(window.bytes == referenceBlocks(splitText(test::kHangzhouSegments, " ")));
  EXPECT_TRUE(test::readFile(cliDir + "/浙江省_杭州.txt") == window.bytes);

  // An incomplete harvest still writes what it found, and exits 1.
  site.dropped("//HAODUAN/139/hangzhou.htm");
  r = cli({"generate", "浙江省", "杭州", "--site", site.root(), "-o", cliDir + "/part.txt",
           "--source", "site"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("可能不完整"), std::string::npos);
  EXPECT_TRUE(test::readFile(cliDir + "/part.txt") ==
              referenceBlocks(splitText(
                  "1300571 1300572 1300573 1880571 1880572 1300571 1300572 1300573 ", " ")));
}

TEST_F(CliSite, GenerateMakesAFolderThatDoesNotExist) {
  const std::string folder = dir.path() + "/out/号码";
  Result r = cli({"generate", "浙江省", "杭州", "--segments", "-", "--folder", folder}, "1380571");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(test::readFile(folder + "/浙江省_杭州.txt") == referenceBlocks({"1380571"}));
}

TEST_F(CliSite, GenerateAppendsToAnExistingFileAsTheWindowDoes) {
  const std::string file = dir.path() + "/浙江省_杭州.txt";
  test::writeFile(file, "old line\r\n");
  Result r =
      cli({"generate", "浙江省", "杭州", "--segments", "-", "--folder", dir.path()}, "1380571");
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.err.find("追加在原有内容之后"), std::string::npos) << r.err;
  EXPECT_TRUE(test::readFile(file) == "old line\r\n" + referenceBlocks({"1380571"}));
}

TEST_F(CliSite, FailuresSayWhatFailedAndExitOne) {
  // A folder that cannot be made (a file stands where it would go): said
  // before anything is written.
  test::writeFile(dir.path() + "/taken", "");
  Result r =
      cli({"generate", "浙江省", "杭州", "--segments", "-", "--folder", dir.path() + "/taken/sub"},
          "1380571 1380572");
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err.rfind("haoduan: 无法建立文件夹 " + dir.path() + "/taken/sub：", 0), 0u) << r.err;
  fs::remove(test::pathOf(dir.path() + "/taken"));

  if (fs::exists("/dev/full")) {
    r = cli({"generate", "浙江省", "--segments", "-", "--output", "/dev/full"}, "1380571");
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_NE(r.err.find("文件：/dev/full\n原因：磁盘已满\n已完整写出 0 / 1 个号码段。"),
              std::string::npos)
        << r.err;
  }

  r = cli({"generate", "浙江省", "--segments", dir.path() + "/missing.txt"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err, "haoduan: 无法读取号码段文件 " + dir.path() + "/missing.txt：文件不存在\n");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// Names GBK cannot spell (Korean, emoji), which the file systems take as
// they are: a folder, a named file and its split parts, a segment list and
// an opt-out list; the messages name them as typed.
TEST(CliOutput, NamesOutsideGbkAreTakenAsTyped) {
  test::TempDir dir;
  const std::string folder = dir.path() + "/번호 \xF0\x9F\x98\x80";
  const std::string segments = dir.path() + "/목록\xF0\x9F\x93\x9E.txt";
  const std::string optOut = dir.path() + "/제외.txt";
  test::writeFile(segments, "1380571\n");
  test::writeFile(optOut, "13805710000\n");

  Result r = cli({"generate", "浙江省", "杭州", "--segments", segments, "--folder", folder});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(test::readFile(folder + "/浙江省_杭州.txt") == referenceBlocks({"1380571"}));
  EXPECT_NE(r.err.find("번호 \xF0\x9F\x98\x80"), std::string::npos) << r.err;

  r = cli({"generate", "浙江省", "杭州", "--segments", segments, "--exclude", optOut, "--format",
           "csv", "--split", "6000", "-o", folder + "/명단.csv"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(filesIn(folder),
            (std::vector<std::string>{"浙江省_杭州.txt", "명단_0001.csv", "명단_0002.csv"}));
  EXPECT_NE(r.err.find("명단_0001.csv … "), std::string::npos) << r.err;
  const std::string second = test::readFile(folder + "/명단_0002.csv");
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1 + 3999) << second.substr(0, 80);

  // A folder that is not there: the reason, with the name as typed, from
  // both writers (whole segments, and the list formats).
  for (const char* format : {"txt", "vcf"}) {
    const std::string missing = dir.path() + "/없음/파일\xF0\x9F\x98\x80." + format;
    r = cli(
        {"generate", "浙江省", "杭州", "--segments", segments, "--format", format, "-o", missing});
    EXPECT_EQ(r.code, kExitFailure) << format;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("文件夹不存在"), std::string::npos) << r.err;
  }
}

using test::FullBuf;

TEST(CliOutput, StandardOutputThatFillsUpIsAFailure) {
  FullBuf buf(200000);
  std::ostream out(&buf);
  std::istringstream in("1380571 1380572 1380573");
  std::ostringstream err;
  int code = runCli({"generate", "浙江省", "--segments", "-", "-o", "-"}, in, out, err);
  EXPECT_EQ(code, kExitFailure);
  EXPECT_EQ(
      err.str(),
      "haoduan: 写出失败：写入标准输出时出错。已完整写出 1 / 3 个号码段，其后的输出可能不完整。\n");
  EXPECT_EQ(buf.taken.substr(0, 130000), referenceBlocks({"1380571"}));
}

TEST(CliOutput, ListsThatDoNotReachStandardOutputFail) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"provinces"}, std::vector<std::string>{"cities", "浙江省"}}) {
    FullBuf buf(10);
    std::ostream out(&buf);
    std::istringstream in;
    std::ostringstream err;
    EXPECT_EQ(runCli(args, in, out, err), kExitFailure) << args[0];
    EXPECT_EQ(err.str(), "haoduan: 写入标准输出时出错\n");
  }
}

// Segment lists that would give no numbers, or a file with bytes no segment
// has: nothing is written, nothing is created, and the exit code says so.
TEST(CliOutput, EmptyOrBinarySegmentListsWriteNothing) {
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {"", "haoduan: 没有号码段，没有写出文件\n"},
      {" \r\n\t\n", "haoduan: 没有号码段，没有写出文件\n"},
      {"\xEF\xBB\xBF", "haoduan: 没有号码段，没有写出文件\n"},
      {std::string("1380571\n13805") + '\0' + "72\n",
       "haoduan: 标准输入 第 2 行第 6 个字节是 NUL：这不是号码段文本，没有写出任何号码\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::TempDir dir;
    Result r = cli({"generate", "浙江省", "--segments", "-", "--folder", dir.path()}, c.input);
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, c.message);
    r = cli({"generate", "浙江省", "--segments", "-", "-o", "-"}, c.input);
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.out, "");
    test::writeFile(dir.path() + "/segments.txt", c.input);
    r = cli({"generate", "浙江省", "--segments", dir.path() + "/segments.txt", "-o",
             dir.path() + "/named.txt"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"segments.txt"});
  }
}

// A city page that answers but holds no usable link is no success with
// --source site: the program says what the page was and exits 1.
TEST(CliSegments, CityPageWithoutUsableLinksFailsAndSaysWhatItWas) {
  const std::string link = "<a href=\"/haoduan/130/hangzhou.htm\">130</a>";
  const struct {
    const char* name;
    std::string body;
    const char* mentions;
  } cases[] = {
      {"captcha page", "<html><body>请输入验证码</body></html>", "开头是“<html><body>请输入验证码"},
      {"gzip sent unasked", std::string("\x1f\x8b\x08\x00\x00\x00", 6) + "xx", "gzip"},
      {"UTF-16", std::string("\xff\xfe<\0a\0", 6), "UTF-16"},
      {"NUL before the links", std::string("<html>\0", 7) + link, "第 7 个字节是 NUL"},
      {"empty", "", "没有内容"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostileServer site;
    site.on("/haoduan/hangzhou/", test::hostile::ok(c.body));
    Result r = cli({"segments", "浙江省", "杭州", "--source", "site", "--site", site.url("/")});
    EXPECT_EQ(r.code, kExitFailure) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("没有可用的号码段链接"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HTTP 200"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
}

// Segment links that are not seven-digit mobile segments are left out and
// counted in the summary.
TEST(CliSegments, BadSegmentLinksAreCountedNotWritten) {
  test::HostileServer site;
  site.on("/haoduan/hangzhou/", test::hostile::ok("<a href=\"/haoduan/130/hangzhou.htm\">130</a>"));
  site.on("//haoduan/130/hangzhou.htm",
          test::hostile::ok("<a href=\"/haoduan/hz/1300571.htm\">1</a>"
                            "<a href=\"/haoduan/hz/1300571999.htm\">2</a>"
                            "<a href=\"/haoduan/hz/" +
                            std::string(100000, '1') + ".htm\">3</a>"));
  Result r =
      cli({"generate", "浙江省", "杭州", "--source", "site", "--site", site.url("/"), "-o", "-"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.size(), 130000u);
  EXPECT_NE(r.err.find("有 2 个号码段链接不是 7 位的手机号码段"), std::string::npos) << r.err;
}

TEST(CliUsage, SiteThatIsNotAnHttpAddressIsAUsageError) {
  for (const char* site :
       {"ftp://example.com/", "www.example.com", "http://", "https://:80/", "http://127.0.0.1:0/",
        "http://127.0.0.1:65536/", "http://h:8x/", "http://h:/"}) {
    Result r = cli({"segments", "浙江省", "杭州", "--site", site});
    EXPECT_EQ(r.code, kExitUsage) << site;
    EXPECT_NE(r.err.find("--site “"), std::string::npos) << r.err;
  }
  // Well-formed but refused: a network failure, not a usage error.
  test::RefusingPort refusing;
  for (const std::string& site :
       {refusing.url(""), "HTTP://127.0.0.1:" + std::to_string(refusing.port()) + "/x/"}) {
    Result r = cli({"segments", "浙江省", "杭州", "--site", site, "--source", "site"});
    EXPECT_EQ(r.code, kExitFailure) << site << r.err;
  }
}

TEST(CliOutput, MembersThatAreNotSegmentsAreLeftOutWithANote) {
  struct Case {
    std::string input;
    std::string note;
  } cases[] = {
      {"1380571 13805\n1200000 abc 1380572\n",
       "另有 3 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“13805”"},
      // Full-width digits of the wrong length are named as typed.
      {"１３８０５７１ １３８０５７\u30001380572",
       "另有 1 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“１３８０５７”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result r = cli({"generate", "浙江省", "--segments", "-", "-o", "-"}, c.input);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_TRUE(r.out == referenceBlocks({"1380571", "1380572"}));
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
  }
  // The list formats take full-width segments as well.
  Result r = cli({"generate", "浙江省", "杭州", "--segments", "-", "--format", "csv", "-o", "-"},
                 "１３８０５７１");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("\n13805710000,浙江省,杭州,"), std::string::npos);
  EXPECT_NE(r.out.find("\n13805719999,浙江省,杭州,"), std::string::npos);
}

// Presses while the harvest runs stop the harvest only: the writing of what
// it found goes on, and a press then stops the writing at a whole block
// instead of counting as the third that ends the process. The presses are made
// at set points (the silent page asked for, a byte count written).
TEST(CliInterruptPresses, PressesDuringHarvestDoNotCountForTheWriting) {
  constexpr size_t kBlock = 130000;
  test::HostileServer site;
  serveHarvestThatWaits(site, 60);

  CliInterrupt interrupt;
  CliEnvironment env = quickEnvironment();
  env.interrupt = &interrupt;
  std::thread presser([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (site.requestsTo("//haoduan/139/hangzhou.htm") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Two presses: the first is counted before the stop it asks for shows,
    // so the harvest cannot end between them.
    interrupt.presses = 1;
    EXPECT_FALSE(interrupt.press(SIGINT));
  });

  // Standard output that presses once when the writing is under way.
  class PressingBuf : public std::streambuf {
   public:
    explicit PressingBuf(CliInterrupt& interrupt) : interrupt_(interrupt) {}
    size_t taken = 0;
    bool thirdPress = false;

   protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
      took(static_cast<size_t>(n));
      return n;
    }
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) took(1);
      return c;
    }

   private:
    void took(size_t n) {
      taken += n;
      if (!pressed_ && taken > 3 * kBlock + 17) {
        pressed_ = true;
        thirdPress = interrupt_.press(SIGINT);
      }
    }
    CliInterrupt& interrupt_;
    bool pressed_ = false;
  } outBuf(interrupt);
  std::ostream out(&outBuf);
  std::istringstream in;
  std::ostringstream err;
  const int code =
      runCli({"generate", "浙江省", "杭州", "--source", "site", "--site", site.url("/"), "-o", "-"},
             in, out, err, env);
  presser.join();
  EXPECT_FALSE(outBuf.thirdPress);
  EXPECT_EQ(code, 130) << err.str();
  EXPECT_EQ(outBuf.taken % kBlock, 0u) << outBuf.taken;
  EXPECT_GT(outBuf.taken, 3 * kBlock);
  EXPECT_LT(outBuf.taken, 60 * kBlock);
  EXPECT_NE(err.str().find("已中断获取"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("已中断：标准输出收到"), std::string::npos) << err.str();
}

// ---- The progress bar through the commands.

TEST_F(CliSite, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  std::string members;
  for (int i = 0; i < 250; ++i) members += std::to_string(1380000 + i) + "\n";
  double now = 0;
  CliEnvironment tty = quickEnvironment();
  tty.stderrIsTerminal = true;
  tty.clock = [&] { return now += 0.25; };

  Result r =
      cli({"generate", "浙江省", "杭州", "--segments", "-", "--folder", dir.path()}, members, tty);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_NE(r.err.find("\r生成 浙江省_杭州 ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("段 200/250"), std::string::npos) << r.err;
  // The bar is wiped before the closing line.
  EXPECT_NE(r.err.find("\r\x1b[Khaoduan: 已写出 250 个号码段"), std::string::npos) << r.err;

  r = cli({"segments", "浙江省", "杭州", "--site", site.root()}, "", tty);
  EXPECT_NE(r.err.find("\r获取 浙江省 杭州 ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("页 6/6"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, asLines(test::kHangzhouSegments));

  r = cli({"generate", "浙江省", "杭州", "--segments", "-", "-o", "-", "-q"}, members, tty);
  EXPECT_EQ(r.err, "");
  r = cli({"generate", "浙江省", "杭州", "--segments", "-", "-o", "-"}, members);
  EXPECT_EQ(r.err, "haoduan: 已写出 250 个号码段（2500000 个号码）到标准输出\n");
}

// Standard error written from the command's threads and read meanwhile.
class SharedText : public std::streambuf {
 public:
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Waits (up to a generous deadline) until the text holds `part`.
  bool waitFor(const std::string& part) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text().find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 protected:
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(p, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) xsputn(reinterpret_cast<const char*>(&c), 1);
    return c;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A page that does not answer keeps the harvest in one fetch: the terminal
// still shows which page is waited for and for how long, from the moment it
// is asked for; a log (standard error not a terminal) and -q get no such line.
// The test holds the clock and moves it once the silent page is asked for.
TEST(CliHarvestWaiting, TheTerminalShowsThePageWaitedForAndTheSeconds) {
  struct Case {
    bool terminal;
    const char* quiet;
  } cases[] = {{true, ""}, {false, ""}, {true, "-q"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal " : "log ") + c.quiet);
    test::HostileServer site;
    serveHarvestThatWaits(site, 3);
    std::atomic<double> now{100};
    CliInterrupt interrupt;
    CliEnvironment env = quickEnvironment();
    env.stderrIsTerminal = c.terminal;
    env.clock = [&] { return now.load(); };
    env.interrupt = &interrupt;
    std::vector<std::string> args = {"segments", "浙江省", "杭州",       "--source",
                                     "site",     "--site", site.url("/")};
    if (*c.quiet != '\0') args.push_back(c.quiet);

    SharedText errBuf;
    std::ostream err(&errBuf);
    std::ostringstream out;
    std::istringstream in;
    int code = -1;
    std::thread command([&] { code = runCli(args, in, out, err, env); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (site.requestsTo("//haoduan/139/hangzhou.htm") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    now = 107.4;
    if (c.terminal && *c.quiet == '\0') {
      EXPECT_TRUE(errBuf.waitFor("杭州 第 2/2 页 已等 7 秒")) << errBuf.text();
    }
    interrupt.press(SIGINT);
    command.join();
    EXPECT_EQ(code, 130);
    // What the first page gave is printed.
    EXPECT_EQ(out.str().rfind("1300500\n1300501\n1300502\n", 0), 0u) << out.str();
    const std::string said = errBuf.text();
    if (c.terminal && *c.quiet == '\0') {
      // One line redrawn in place, wiped before the closing message.
      EXPECT_EQ(said.find('\n'), said.rfind('\n')) << said;
      EXPECT_NE(said.find("\r\x1b[Khaoduan: 已中断"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find('\r'), std::string::npos) << said;
      EXPECT_EQ(said.find("已等"), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace haoduan::cli
