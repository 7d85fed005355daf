// The list options of the command line, run in-process: lookup, the filters
// and --long on segments, --source merge, and generate's masks, opt-out
// lists, samples, formats and splits.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "cli/cli.h"
#include "cli_fixture.h"
#include "lists/carrier.h"
#include "lists/segment_filter.h"
#include "offline/offline_segments.h"
#include "support/fixture_site.h"
#include "support/full_buffer.h"
#include "support/loopback_server.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

namespace fs = std::filesystem;

// Splits text into the pieces between separators. A trailing separator adds no empty last piece,
// because the loop stops once `at` reaches the end. A last piece without a separator is still
// kept, and empty text gives no pieces. For example, "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // When no separator is left, `e` is npos, so the substr takes the rest of the text and the
    // break ends the loop.
    const size_t e = text.find(end, at);
    lines.push_back(text.substr(at, e - at));
    if (e == std::string::npos) break;
    at = e + end.size();
  }
  return lines;
}

// Builds the offline data's Hangzhou segments as plain byte strings. The segment text is split on
// spaces, so the tests can compare it with CLI output or index into it.
std::vector<std::string> hangzhou() {
  std::vector<std::string> out;
  for (const Text& m : splitText(offlineSegments(gbk("浙江省"), gbk("杭州")), " ")) {
    out.push_back(m.bytes());
  }
  return out;
}

// ---- lookup.

TEST(CliLookup, AnswersLineForLineAndExitsOneForWhatIsNoNumber) {
  // Three forms are checked: a full number, one with +86 and dashes, and a bare seven-digit
  // segment. Each answer echoes the input as typed, then gives province, city and carrier,
  // separated by tabs.
  Result r = cli({"lookup", "13805718888", "+86 130-0360-1234", "1300360"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out,
            "13805718888\t浙江省\t杭州\t中国移动\n"
            "+86 130-0360-1234\t浙江省\t杭州\t中国联通\n"
            "1300360\t浙江省\t杭州\t中国联通\n");
  EXPECT_EQ(r.err, "");

  // Standard input keeps its lines, blank ones too, so the answers can be
  // pasted beside it; a last line without its break still counts, and the
  // next argument starts a line of its own.
  r = cli({"lookup", "-", "14200001234"}, "13805718888\r\n\nabc\n 1300360 ");
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.out,
            "13805718888\t浙江省\t杭州\t中国移动\n"
            "\n"
            "abc\t错误：号码里不能有“a”\n"
            "1300360\t浙江省\t杭州\t中国联通\n"
            "14200001234\t未知\t未知\t未知\n");
  EXPECT_EQ(r.err, "haoduan: 有 1 行不是号码（输出中标有“错误”）\n");

  // With no numbers at all, the exit is a usage error rather than a failure.
  r = cli({"lookup"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.err, "haoduan: 缺少号码（- 读标准输入）\n");

  // An empty argument (an unset shell variable) is a slip, said before any
  // answer; + and 00 alone are no numbers, not foreign ones.
  for (const char* empty : {"", "  "}) {
    // The empty argument comes after a valid number, yet stdout stays empty. The check runs before
    // any answer is written.
    r = cli({"lookup", "13805718888", empty});
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "haoduan: lookup 的号码是空的：给出号码，或写 - 从标准输入读\n");
  }
  // Here "+" has no digits, and "00" is refused as not a mobile number. Full-width digits are read
  // like ASCII ones.
  r = cli({"lookup", "+", "00", "１３８０５７１８８８"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.out,
            "+\t错误：没有数字\n"
            "00\t错误：不是手机号码：手机号码以 1 开头\n"
            "１３８０５７１８８８\t浙江省\t杭州\t中国移动\n");
}

// The international prefix 0086 is taken like +86, by lookup and in an
// opt-out list; old Mac files end their lines with CR alone.
TEST(CliLookup, PrefixZeroZeroEightySixAndCarriageReturnLines) {
  // 0086 is accepted with a space after it, run straight into the number, or given as +86. Each
  // answer echoes its own input form.
  Result r = cli({"lookup", "0086 13805718888", "008613003601234", "+86 13805718888"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "0086 13805718888\t浙江省\t杭州\t中国移动\n"
            "008613003601234\t浙江省\t杭州\t中国联通\n"
            "+86 13805718888\t浙江省\t杭州\t中国移动\n");

  // The three inputs use bare CR, bare CR with no final break, and CRLF. All three must give the
  // same two answers.
  for (const std::string input :
       {"13805718888\r1300360\r", "13805718888\r1300360", "13805718888\r\n1300360\r\n"}) {
    r = cli({"lookup", "-"}, input);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "13805718888\t浙江省\t杭州\t中国移动\n1300360\t浙江省\t杭州\t中国联通\n");
  }

  // The opt-out entry uses 0086 and dashes, yet it still removes 13805718888. Its neighbour
  // 13805718887 stays, so only the exact number is dropped and not the whole segment.
  test::TempDir dir;
  const std::string optOut = dir.path() + "/optout.txt";
  test::writeFile(optOut, "0086 138-0571-8888\n");
  r = cli({"generate", "浙江省", "--segments", "-", "--exclude", optOut, "-o", "-"}, "1380571\n");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.find("13805718888"), std::string::npos);
  EXPECT_NE(r.out.find("13805718887"), std::string::npos);
}

// The tail is 1000 + i % 9000, which always has four digits, so each number has 7 + 4 = 11 digits.
// The expected carrier comes from the library and is converted from GBK to UTF-8.
TEST(CliLookup, ManyNumbersFromStandardInput) {
  std::string input, want;
  const std::vector<std::string> segments = hangzhou();
  for (size_t i = 0; i < 50000; ++i) {
    const std::string number = segments[i % segments.size()] + std::to_string(1000 + i % 9000);
    input += number + "\n";
    want += number + "\t浙江省\t杭州\t" + gbkToUtf8(carrierName(carrierOf(number))) + "\n";
  }
  const Result r = cli({"lookup", "-"}, input);
  EXPECT_EQ(r.code, kExitOk);
  // EXPECT_TRUE on == is used instead of EXPECT_EQ, so a failure does not print both
  // multi-megabyte strings.
  EXPECT_TRUE(r.out == want);
}

// ---- segments.

TEST(CliListSegments, FiltersKeepWhatTheEngineKeepsAndSaySo) {
  // The expected output and counts come from the library's own filterSegments, run with the same
  // carriers and prefixes. The carrier list mixes a Chinese name with a code. ASSERT_GT makes sure
  // the filters leave a list worth comparing.
  const std::vector<std::string> all = hangzhou();
  SegmentFilter f;
  ASSERT_TRUE(parseCarrierList(gbk("电信,cucc"), &f.carriers).ok());
  ASSERT_TRUE(parsePrefixList("133,1300,189", &f.prefixes).ok());
  FilterCounts counts;
  const SegmentList kept = filterSegments(SegmentList(all.begin(), all.end()), f, &counts);
  ASSERT_GT(kept.size(), 10u);
  std::string want;
  for (const Text& m : kept) want += m + "\n";

  Result r = cli({"segments", "浙江省", "杭州", "--source", "offline", "--carrier", "电信,cucc",
                  "--prefix", "133,1300,189"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "haoduan: 筛选后留下 " + std::to_string(counts.kept) +
                       " 个号码段（去掉运营商不符 " + std::to_string(counts.otherCarrier) +
                       " 个，前缀不符 " + std::to_string(counts.otherPrefix) + " 个）\n");
  // Quiet keeps the count to itself.
  r = cli({"segments", "浙江省", "杭州", "--source", "offline", "--carrier", "电信", "-q"});
  EXPECT_EQ(r.err, "");
}

// A municipality is its own province in the lines, and is named either way.
TEST(CliListSegments, LongLinesCarryPlaceCarrierAndSource) {
  // The --long columns are segment, province, city, carrier, source, area code and postcode. The
  // province column reads 北京 whichever province name was given.
  for (const char* province : {"直辖市", "北京"}) {
    SCOPED_TRACE(province);
    const Result r = cli({"segments", province, "北京", "--source", "offline", "--long", "--prefix",
                          "1300100,1330100,1390100"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "1300100\t北京\t北京\t中国联通\toffline\t010\t100000\n"
              "1330100\t北京\t北京\t中国电信\toffline\t010\t100000\n"
              "1390100\t北京\t北京\t中国移动\toffline\t010\t100000\n");
  }
  // Only the municipality itself: 北京 上海 is still no place.
  const Result r = cli({"segments", "北京", "上海", "--source", "offline"});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("北京 是直辖市，没有城市“上海”"), std::string::npos) << r.err;
}

// The site's segments in its order, then the offline ones it lacks.
TEST_F(CliSite, MergeAddsTheOfflineSegmentsTheSiteLacks) {
  // The expected list is the site's segments in site order, tagged site, then the offline segments
  // missing from the site, in offline order. `added` counts the latter for the stderr summary.
  const std::vector<std::string> offline = hangzhou();
  const SegmentList fromSite = splitText(test::kHangzhouSegments, " ");
  std::string want;
  for (const Text& m : fromSite) want += m + "\tsite\n";
  const std::set<std::string> listed(fromSite.begin(), fromSite.end());
  int added = 0;
  for (const std::string& m : offline) {
    if (listed.count(m) == 0) {
      want += m + "\toffline\n";
      ++added;
    }
  }
  Result r =
      cli({"segments", "浙江省", "杭州", "--source", "merge", "--site", site.root(), "--long"});
  EXPECT_EQ(r.code, kExitOk);
  std::string got;  // segment and source columns
  // Each --long line is split into its seven tab-separated fields. Only field 0 (segment) and
  // field 4 (source) are compared.
  for (const std::string& line : linesOf(r.out)) {
    if (line.empty()) continue;
    // Segment, province, city, carrier, source, area code, postcode.
    std::vector<std::string> f;
    // After the last tab, `tab` is npos. The substr then takes the rest of the line, and `at`
    // becomes npos, which ends the loop.
    for (size_t at = 0; at != std::string::npos;) {
      const size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
      at = tab == std::string::npos ? tab : tab + 1;
    }
    ASSERT_EQ(f.size(), 7u) << line;
    got += f[0] + "\t" + f[4] + "\n";
  }
  EXPECT_TRUE(got == want);
  EXPECT_NE(r.err.find("杭州：网站 " + std::to_string(fromSite.size()) +
                       " 个号码段，离线数据补上 " + std::to_string(added) + " 个"),
            std::string::npos)
      << r.err;

  // With the site unreachable every segment is the offline data's, and
  // nothing is missing.
  r = cli({"segments", "浙江省", "杭州", "--source", "merge", "--site", deadRoot()});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(linesOf(r.out).size(), offline.size());
  // A prefix page without answer may have lost segments the data lacks.
  site.dropped("//HAODUAN/139/hangzhou.htm");
  r = cli({"segments", "浙江省", "杭州", "--source", "merge", "--site", site.root()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("有 1 个页面未能获取"), std::string::npos) << r.err;
}

// ---- generate.

TEST_F(CliSite, FilteredTextIsTheWindowsBytesForTheSegmentsKept) {
  const std::string file = dir.path() + "/f.txt";
  // Three prefixes are kept, but the 移动 filter drops 1300360, a 联通 segment. The file must
  // therefore be exactly the reference blocks of the other two.
  const Result r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--carrier", "移动",
                        "--prefix", "1380571,1300360,1380572", "-o", file});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(test::readFile(file) == test::referenceBlocks({"1380571", "1380572"}));
}

TEST_F(CliSite, MaskExcludeAndSample) {
  // The opt-out file holds a plain number, a +86 form with dashes, and a blank line. The blank
  // line is ignored.
  const std::string optOut = dir.path() + "/no.txt";
  test::writeFile(optOut, "13805718888\n+86 138-0572-8888\n\n");
  // The mask's single ? yields one x8888 number in each segment under prefix 138057. The two
  // opt-out numbers remove the 1 and 2 variants, leaving eight lines, written with CRLF.
  Result r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--prefix", "138057",
                  "--mask", "138057?8888", "--exclude", optOut, "-o", "-"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  std::string want;
  for (const char* n : {"13805708888", "13805738888", "13805748888", "13805758888", "13805768888",
                        "13805778888", "13805788888", "13805798888"}) {
    want += std::string(n) + "\r\n";
  }
  EXPECT_EQ(r.out, want);
  EXPECT_NE(r.err.find("按排除文件去掉了 2 个号码"), std::string::npos) << r.err;

  // An opt-out list with a line that is no number stops everything.
  test::writeFile(optOut, "13805718888\n张三\n");
  r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--exclude", optOut, "--folder",
           dir.path()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("第 2 行不是号码：号码里不能有汉字或全角字符；没有写出任何号码"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"no.txt"});

  // The same seed gives the same sample; too large a sample names what there is.
  const Result a = cli({"generate", "浙江省", "杭州", "--source", "offline", "--sample", "1000",
                        "--seed", "42", "-o", "-"});
  const Result b = cli({"generate", "浙江省", "杭州", "--source", "offline", "--sample", "1000",
                        "--seed", "42", "-o", "-", "-q"});
  EXPECT_EQ(a.code, kExitOk);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(linesOf(a.out, "\r\n").size(), 1000u);
  EXPECT_EQ(b.err, "");
  const Result c =
      cli({"generate", "浙江省", "杭州", "--source", "offline", "--sample", "1000", "-o", "-"});
  EXPECT_NE(c.err.find("抽样种子 "), std::string::npos) << c.err;
  // The mask 1380571888? gives exactly ten numbers, so a sample of 11 fails and states both
  // counts.
  r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--mask", "1380571888?", "--sample",
           "11", "-o", "-"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err, "haoduan: 只有 10 个号码可供抽取，少于要抽的 11 个\n");
}

TEST_F(CliSite, CsvAndVcfFiles) {
  // Without -o, the file is named province_city.csv in the folder. It starts with a UTF-8 BOM,
  // uses CRLF, and has a header row.
  Result r = cli({"generate", "直辖市", "北京", "--source", "offline", "--prefix", "1300100",
                  "--mask", "13001000000", "--format", "csv", "--folder", dir.path()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(test::readFile(dir.path() + "/直辖市_北京.csv"),
            "\xEF\xBB\xBF号码,省份,城市,运营商\r\n13001000000,北京,北京,中国联通\r\n");
  // A CSV file is made new: running again does not stack a second header.
  r = cli({"generate", "直辖市", "北京", "--source", "offline", "--prefix", "1300100", "--format",
           "csv", "--folder", dir.path()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("文件已存在"), std::string::npos) << r.err;

  // Each vCard 3.0 entry is named from --name followed by its running number.
  r = cli({"generate", "直辖市", "北京", "--source", "offline", "--prefix", "1300100", "--mask",
           "13001000000", "--format", "vcf", "--name", "客户", "-o", dir.path() + "/c.vcf"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(test::readFile(dir.path() + "/c.vcf"),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:客户1\r\nN:;客户1;;;\r\nTEL;TYPE=CELL:13001000000\r\n"
            "END:VCARD\r\n");
  // An empty --name is taken (the one option that may be empty): the
  // contacts are just numbered.
  r = cli({"generate", "直辖市", "北京", "--source", "offline", "--prefix", "1300100", "--mask",
           "13001000000", "--format", "vcf", "--name", "", "-o", dir.path() + "/n.vcf"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(test::readFile(dir.path() + "/n.vcf").find("FN:1\r\n"), std::string::npos);
}

// Segments from a file, all cities: each row's city is where the offline
// data places the segment within the named province.
TEST_F(CliSite, CsvFromASegmentFileNamesTheCityOfEachSegment) {
  const Result r = cli({"generate", "浙江省", "--segments", "-", "--mask", "???????0000",
                        "--format", "csv", "-o", "-"},
                       "1380571\n1300360\n1300100\n");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out,
            "\xEF\xBB\xBF号码,省份,城市,运营商\r\n"
            "13805710000,浙江省,杭州,中国移动\r\n"
            "13003600000,浙江省,杭州,中国联通\r\n"
            "13001000000,浙江省,未知,中国联通\r\n");
}

TEST_F(CliSite, SplitFilesAreNamedAndEachComplete) {
  const std::string out = dir.path() + "/客户.csv";
  Result r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--prefix", "1380571",
                  "--mask", "13805710???", "--format", "csv", "--split", "400", "-o", out});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"客户_0001.csv", "客户_0002.csv", "客户_0003.csv"}));
  size_t rows = 0;
  for (const std::string& name : filesIn(dir.path())) {
    const std::string f = test::readFile(dir.path() + "/" + name);
    EXPECT_TRUE(f.starts_with("\xEF\xBB\xBF号码,省份,城市,运营商\r\n")) << name;
    // linesOf with CRLF yields no trailing empty piece, so subtracting one removes just the
    // header.
    rows += linesOf(f, "\r\n").size() - 1;  // the header
  }
  EXPECT_EQ(rows, 1000u);
  EXPECT_NE(r.err.find("已写出 1000 个号码，分成 3 个文件：" + dir.path() + "/客户_0001.csv … " +
                       dir.path() + "/客户_0003.csv"),
            std::string::npos)
      << r.err;
  // None is written over.
  r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--prefix", "1380571", "--split",
           "4000", "-o", dir.path() + "/客户.txt"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(filesIn(dir.path()).size(), 6u);
  r = cli({"generate", "浙江省", "杭州", "--source", "offline", "--prefix", "1380571", "--split",
           "4000", "-o", dir.path() + "/客户.txt"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("文件已存在：" + dir.path() + "/客户_0001.txt"), std::string::npos) << r.err;
  // The reason given is true of text files too: only split ones are made new.
  EXPECT_NE(r.err.find("csv、vcf 文件和分割的文件总是新建"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("txt 文件"), std::string::npos) << r.err;
}

// A CSV sheet past the rows a spreadsheet shows is said in one line before
// writing, naming the split that fits; one that fits says nothing.
TEST_F(CliSite, CsvPastASpreadsheetsRowsSaysSo) {
  // Makes n consecutive seven-digit segments starting at 1380000, one per line.
  const auto segments = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(1380000 + i) + "\n";
    return s;
  };
  // Without a mask each segment gives 10000 rows. So 105 segments give 1050000 rows plus a header,
  // which is 1050001, past 1048576. 104 segments give 1040001, which fits. A split of 1048575
  // makes 1048576 lines per file, which fits, while 1048576 makes 1048577.
  const struct {
    int segments;
    const char* split;
    const char* warning;  // nullptr: none
  } cases[] = {
      {105, nullptr, "csv 文件将有 1050001 行（含表头），表格软件一张表最多 1048576 行"},
      {104, nullptr, nullptr},
      {105, "1048575", nullptr},
      {105, "1048576", "csv 文件将有 1048577 行"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.segments) + " " + (c.split ? c.split : "-"));
    test::TempDir out;
    std::vector<std::string> args = {"generate", "浙江省", "杭州", "--segments", "-",
                                     "--format", "csv",    "-q",   "--folder",   out.path()};
    if (c.split) args.insert(args.end(), {"--split", c.split});
    Result r = cli(args, segments(c.segments));
    EXPECT_EQ(r.code, kExitOk) << r.err;
    // The warning still shows despite -q, and the run still exits OK. It is a single line: the
    // only newline is the last character.
    if (c.warning) {
      EXPECT_EQ(r.err.find("haoduan: 注意："), 0u) << r.err;
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("请加 --split 1048575\n"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// The largest split writes one file; the smallest makes each file as it is
// reached, named then.
TEST_F(CliSite, SplitAtItsBounds) {
  const struct {
    const char* split;
    size_t files;
  } cases[] = {{"1000000000", 1}, {"1", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.split);
    test::TempDir out;
    const Result r =
        cli({"generate", "浙江省", "杭州", "--source", "offline", "--prefix", "1380571", "--mask",
             "138057100??", "--split", c.split, "-o", out.path() + "/客户.txt"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    const std::vector<std::string> files = filesIn(out.path());
    ASSERT_EQ(files.size(), c.files);
    EXPECT_EQ(files.front(), "客户_0001.txt");
    EXPECT_EQ(test::readFile(out.path() + "/" + files.back()).substr(0, 11),
              c.files == 1 ? "13805710000" : "13805710099");
  }
}

// A link at a name the program makes up is refused and named; a link the
// user names with --output is followed to a file that exists, never created
// through.
TEST_F(CliSite, LinksAtTheOutputName) {
  // The link sits at the name the program composes from province and city. The test is skipped
  // where links cannot be made.
  const std::string victim = dir.path() + "/victim.txt";
  const std::string composed = dir.path() + "/浙江省_杭州.txt";
  std::error_code ec;
  std::filesystem::create_symlink(test::pathOf(victim), test::pathOf(composed), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here";
  const std::vector<std::string> base = {"generate", "浙江省", "杭州", "--segments", "-"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    bool victimExists;
    int code;
    const char* says;
  } cases[] = {
      {with({"--folder", dir.path()}), true, kExitFailure, "符号链接"},
      {with({"--folder", dir.path()}), false, kExitFailure, "符号链接"},
      {with({"--folder", dir.path(), "--format", "csv"}), false, kExitFailure, "符号链接"},
      {with({"-o", composed}), true, kExitOk, "已写出 1 个号码段"},
      {with({"-o", composed}), false, kExitFailure, "指向的文件不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.says);
    // The target is reset before each case, so whether it exists is decided only by victimExists.
    std::filesystem::remove(test::pathOf(victim));
    if (c.victimExists) test::writeFile(victim, "old\r\n");
    // csv takes its own name: the link stands there instead.
    const bool csv = c.args.back() == "csv";
    const std::string csvName = dir.path() + "/浙江省_杭州.csv";
    // CSV output takes the .csv name, so a second link is put there. It is removed after the run
    // so later cases do not meet it.
    if (csv) std::filesystem::create_symlink(test::pathOf(victim), test::pathOf(csvName), ec);
    const Result r = cli(c.args, "1380571");
    if (csv) std::filesystem::remove(test::pathOf(csvName));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Each refusal must name the link's path.
    if (c.code != kExitOk) {
      EXPECT_NE(r.err.find(csv ? csvName : composed), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::filesystem::exists(test::pathOf(victim)), c.victimExists);
    if (c.victimExists) {
      // "old\r\n" is five bytes. On success the file is the old bytes plus the block, so the
      // existing target is added to, not replaced. On failure it is left unchanged.
      EXPECT_EQ(test::readFile(victim).size(),
                c.code == kExitOk ? 5 + test::referenceBlocks({"1380571"}).size() : 5u);
    }
  }
}

using test::FullBuf;

// Each command writes to a stream over FullBuf. Both must exit with failure, and stderr must start
// with the given message; rfind with position 0 is a starts-with test.
TEST(CliListOutput, StandardOutputThatFillsUpIsAFailure) {
  std::string numbers;
  for (int i = 0; i < 100000; ++i) numbers += "13805718888\n";
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"lookup", "-"}, "haoduan: 写入标准输出时出错\n"},
      {{"generate", "浙江省", "--segments", "-", "--format", "csv", "-o", "-"},
       "haoduan: 写出失败：写入文件时出错。\n文件：（标准输出）\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    FullBuf buf(100000);
    std::ostream out(&buf);
    // Generate reads two segments separated by a space, while lookup gets 100000 copies of one
    // number.
    std::istringstream in(c.args[0] == "lookup" ? numbers : "1380571 1380572");
    std::ostringstream err;
    EXPECT_EQ(runCli(c.args, in, out, err), kExitFailure);
    EXPECT_EQ(err.str().rfind(c.says, 0), 0u) << err.str();
  }
}

// Each case is appended to "generate 浙江省 杭州". Each must exit with a usage error, leave stdout
// empty, and write one stderr line with the message.
TEST(CliListUsage, MistakesExitTwoWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--carrier", "铁通"}, "--carrier：不认识的运营商“铁通”"},
      {{"--prefix", "13"}, "--prefix：号段前缀“13”不对：应为 3 到 7 位数字"},
      {{"--mask", "139"}, "--mask：号码模板应有 11 个字符"},
      {{"--format", "xls"}, "--format：格式只能是 txt、csv 或 vcf，不是“xls”"},
      {{"--name", "客户"}, "--name 只用于 --format vcf"},
      {{"--seed", "1"}, "--seed 只用于 --sample"},
      {{"--sample", "0"}, "--sample 要一个正整数，不是“0”"},
      {{"--sample", "1e3"}, "--sample 要一个正整数，不是“1e3”"},
      {{"--sample", "5", "--seed", "-1"}, "--seed 要一个非负整数"},
      {{"--split", "100", "-o", "-"}, "--split 写出多个文件，不能与 --output - 同用"},
      {{"--split", "9223372036854775807"}, "--split 要 1 到 1000000000 之间的整数"},
      {{"--split", "1000000001"}, "--split 要 1 到 1000000000 之间的整数"},
      {{"--split", "99999999999999999999999"}, "--split 要一个正整数"},
      {{"--segments", "-", "--exclude", "-"}, "--segments 和 --exclude 不能都读标准输入"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"generate", "浙江省", "杭州"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.says);
    const Result r = cli(args);
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(CliListUsage, SegmentsThatAreNotSevenDigitsCannotTakeTheListOptions) {
  // 13805 has five digits, so a list option such as csv cannot place it. This is a failure rather
  // than a usage error, and stdout stays empty.
  const Result r =
      cli({"generate", "浙江省", "杭州", "--segments", "-", "--format", "csv", "-o", "-"},
          "1380571 13805\n");
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("“13805”不是 7 位数字的号码段"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace haoduan::cli
