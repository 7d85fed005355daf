#include "cli/cli.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/memory_controls.h"
#include "app/shared_state.h"
#include "cli/progress.h"
#include "cli/region_lookup.h"
#include "haoduan/version.h"
#include "harvest/harvest.h"
#include "numbers/generation.h"
#include "offline/offline_segments.h"
#include "region/region_lists.h"
#include "text/encoding.h"

namespace haoduan::cli {

namespace {

// A mistake in what the user typed: one line on standard error, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string joinNames(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i ? "、" : "") + names[i];
  return s;
}

// What the command works on: one province and one of its cities, or all.
struct Selection {
  std::string province;
  std::vector<CityName> cities;
  std::optional<size_t> city;  // none: every city

  std::string cityPart() const { return city ? cities[*city].name : "全部"; }
};

Selection resolveSelection(const std::string& provinceArg, const std::string& cityArg) {
  Selection s;
  std::optional<std::string> province = findProvince(provinceArg);
  if (!province) {
    // A city typed where the province belongs (北京 is under 直辖市).
    for (const std::string& p : provinceNames()) {
      std::vector<CityName> cities = cityNames(p);
      if (std::optional<size_t> c = findCity(cities, provinceArg)) {
        throw UsageError("未知的省份“" + provinceArg + "”：" + cities[*c].name + " 是 " + p +
                         " 的城市，请写 " + p + " " + cities[*c].name);
      }
    }
    throw UsageError("未知的省份“" + provinceArg + "”。最接近的：" +
                     joinNames(closestNames(provinceArg, provinceNames())) +
                     "（haoduan provinces 列出全部）");
  }
  s.province = *province;
  s.cities = cityNames(s.province);
  if (cityArg.empty() || meansAllCities(cityArg)) return s;
  s.city = findCity(s.cities, cityArg);
  if (!s.city) {
    for (const std::string& p : provinceNames()) {
      std::vector<CityName> elsewhere = cityNames(p);
      if (std::optional<size_t> c = findCity(elsewhere, cityArg)) {
        throw UsageError(s.province + "没有城市“" + cityArg + "”：" + elsewhere[*c].name + " 是 " +
                         p + " 的城市，请写 " + p + " " + elsewhere[*c].name);
      }
    }
    // Latin letters are held against the slugs, anything else against the names.
    const bool latin = std::all_of(cityArg.begin(), cityArg.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    std::vector<std::string> candidates;
    for (const CityName& c : s.cities) candidates.push_back(latin ? c.slug : c.name);
    std::vector<std::string> named;
    for (const std::string& hit : closestNames(cityArg, candidates)) {
      const size_t i = static_cast<size_t>(std::find(candidates.begin(), candidates.end(), hit) -
                                           candidates.begin());
      named.push_back(s.cities[i].name + "（" + s.cities[i].slug + "）");
    }
    throw UsageError(s.province + "没有城市“" + cityArg + "”。" +
                     (named.empty() ? std::string() : "最接近的：" + joinNames(named)) +
                     "（haoduan cities " + s.province + " 列出全部）");
  }
  return s;
}

// The window as the user would leave it: province picked, then the city (or "全部,").
void selectInWindow(MemoryControls& controls, const Selection& s) {
  onMainWindowCreated(controls);
  const Text province = utf8ToGbk(s.province);
  for (int i = 0; i < controls.comboCount(ComboBox::province); ++i) {
    if (controls.comboItemText(ComboBox::province, i) == province) {
      controls.setComboSelection(ComboBox::province, i);
      break;
    }
  }
  onProvinceSelected(controls);
  if (s.city) controls.setComboSelection(ComboBox::city, static_cast<int>(*s.city) + 1);
}

// A UTF-8 path as the GBK text the core builds file names from; refused when
// GBK cannot hold it, since the file would land under another name.
Text gbkPath(const std::string& utf8, const char* what) {
  Text g = utf8ToGbk(utf8);
  if (gbkToUtf8(g) != utf8) {
    throw UsageError(std::string(what) + "“" + utf8 + "”中有无法用 GBK 表示的字符");
  }
  return g;
}

std::string readReason(int err) {
  switch (err) {
    case ENOENT:
      return "文件不存在";
    case EACCES:
    case EPERM:
      return "没有读取权限";
    case EISDIR:
      return "这是一个文件夹";
    default:
      return std::strerror(err);
  }
}

// The whole of a file, or of `in` for "-". Throws the reason on failure.
std::string readInput(const std::string& name, std::istream& in) {
  std::string data;
  if (name == "-") {
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("无法读取标准输入");
    return data;
  }
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("无法读取号码段文件 " + name + "：" + readReason(errno));
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int e = errno;
      ::close(fd);
      throw std::runtime_error("无法读取号码段文件 " + name + "：" + readReason(e));
    }
    if (r == 0) break;
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return data;
}

// Members of a segment file: words separated by any white space (spaces, tabs,
// line ends), so one per line and one per space both work. No empty members.
SegmentList parseSegmentFile(std::string data) {
  if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
  SegmentList members;
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < data.size()) {
    while (i < data.size() && space(data[i])) ++i;
    size_t j = i;
    while (j < data.size() && !space(data[j])) ++j;
    if (j > i) members.push_back(utf8ToGbk(std::string_view(data).substr(i, j - i)));
    i = j;
  }
  return members;
}

Text boxTextOf(const SegmentList& members) {
  Text box;
  for (const Text& m : members) {
    box += m;
    box += ' ';
  }
  return box;
}

enum class Source { site, offline, automatic };

Source parseSource(const std::string& s) {
  return s == "site" ? Source::site : s == "offline" ? Source::offline : Source::automatic;
}

struct HarvestOutcome {
  bool incomplete = false;  // some page got no answer that the offline data did not make up for
};

std::string numberText(int64_t n) {
  return std::to_string(n);
}

// Fills 编辑框2 with the segments of the selection, as 按钮1 does.
HarvestOutcome harvest(MemoryControls& controls, SharedState& state, const Selection& s,
                       Source source, const Text& siteRoot, ProgressDisplay& progress,
                       std::ostream& err) {
  HarvestOutcome outcome;
  const Text province = utf8ToGbk(s.province);
  std::vector<size_t> picked;
  if (s.city) {
    picked.push_back(*s.city);
  } else {
    for (size_t i = 0; i < s.cities.size(); ++i) picked.push_back(i);
  }

  if (source == Source::offline) {
    std::vector<std::string> empty;
    for (size_t i : picked) {
      Text segments = offlineSegments(province, utf8ToGbk(s.cities[i].name));
      if (segments.empty()) empty.push_back(s.cities[i].name);
      controls.appendSegments(segments);
    }
    if (!empty.empty()) {
      err << "haoduan: 离线数据（libphonenumber " << offlineDataVersion() << "）中没有 "
          << joinNames(empty) << " 的号码段\n";
    }
    return outcome;
  }

  std::vector<std::string> fromOffline, offlineEmpty;
  OfflineSource offline{
      [&](const Text& p, const Text& cityName) {
        Text segments = offlineSegments(p, cityName);
        (segments.empty() ? offlineEmpty : fromOffline).push_back(gbkToUtf8(cityName));
        return segments;
      },
      utf8ToGbk(offlineDataVersion())};

  // The bars as the window would show them, folded into one: cities done plus
  // the share of the current city's prefix pages.
  const int cityCount = static_cast<int>(picked.size());
  int citiesDone = 0, pageMax = 0, pagePos = 0;
  double pages = 0;
  bool ending = false;
  progress.start("获取 " + s.province + " " + s.cityPart(), "页/秒");
  controls.onProgress = [&](ProgressBar bar, char kind, int value) {
    if (ending) return;
    if (bar == ProgressBar::outer) {
      if (kind != 'p') return;
      if (value == 0) {  // the job puts both bars back when it is done
        ending = true;
        return;
      }
      citiesDone = value;
      pageMax = pagePos = 0;
    } else if (kind == 'm') {  // a city page was read
      pageMax = value;
      pagePos = 0;
      ++pages;
    } else {
      pagePos = value;
      ++pages;
    }
    const double share = pageMax > 0 ? static_cast<double>(pagePos) / pageMax : 0;
    const double fraction = (citiesDone + share) / std::max(cityCount, 1);
    std::string counts =
        s.city ? "页 " + std::to_string(pagePos) + "/" + std::to_string(pageMax)
               : "城市 " + std::to_string(citiesDone) + "/" + std::to_string(cityCount);
    progress.update(fraction, counts, pages);
  };
  HarvestReport report =
      runHarvest(controls, state, siteRoot, source == Source::automatic ? &offline : nullptr);
  controls.onProgress = nullptr;
  progress.finish();

  // A city whose city page got no answer cost exactly that one page; where the
  // offline data gave its segments, nothing is missing.
  const int uncovered = report.failedPages - static_cast<int>(fromOffline.size());
  if (!fromOffline.empty()) {
    err << "haoduan: 号码段网站无法连接，" << joinNames(fromOffline)
        << " 的号码段取自离线数据（libphonenumber " << offlineDataVersion() << "）\n";
  }
  if (!offlineEmpty.empty()) {
    err << "haoduan: 号码段网站无法连接，离线数据中也没有 " << joinNames(offlineEmpty)
        << " 的号码段\n";
  }
  if (uncovered > 0) {
    err << "haoduan: 有 " << uncovered << " 个页面未能获取（无响应），号码段列表可能不完整\n";
    outcome.incomplete = true;
  }
  return outcome;
}

// One block: the member in front of every suffix 0000..9999, each line ended by CR LF.
void appendBlock(std::string& out, const Text& member) {
  char suffix[6] = {'0', '0', '0', '0', '\r', '\n'};
  for (int i = 0; i < 10000; ++i) {
    suffix[0] = static_cast<char>('0' + i / 1000);
    suffix[1] = static_cast<char>('0' + i / 100 % 10);
    suffix[2] = static_cast<char>('0' + i / 10 % 10);
    suffix[3] = static_cast<char>('0' + i % 10);
    out += member;
    out.append(suffix, sizeof suffix);
  }
}

// ---- Commands.

int listProvinces(std::ostream& out) {
  for (const std::string& p : provinceNames()) out << p << '\n';
  return kExitOk;
}

int listCities(const std::string& provinceArg, std::ostream& out) {
  Selection s = resolveSelection(provinceArg, "");
  for (const CityName& c : s.cities) out << c.name << '\t' << c.slug << '\n';
  return kExitOk;
}

Text siteRootOf(std::string site) {
  if (site.empty()) return siteRootUrl();
  if (site.back() != '/') site += '/';
  return utf8ToGbk(site);
}

struct JobOptions {
  std::string province, city;
  std::string source = "auto";
  std::string site;
  bool quiet = false;
  // generate only
  std::string segmentsFile, folder, output;
};

int printSegments(const JobOptions& o, std::ostream& out, std::ostream& err,
                  ProgressDisplay& progress) {
  Selection s = resolveSelection(o.province, o.city);
  MemoryControls controls;
  SharedState state;
  selectInWindow(controls, s);
  HarvestOutcome h =
      harvest(controls, state, s, parseSource(o.source), siteRootOf(o.site), progress, err);
  for (const Text& m : splitText(controls.editText(EditBox::segments), " ")) {
    out << gbkToUtf8(m) << '\n';
  }
  out.flush();
  if (!out) {
    err << "haoduan: 写入标准输出时出错\n";
    return kExitFailure;
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

// Writes the blocks of members to `out`, the bytes a file would receive.
int writeToStream(const SegmentList& members, const std::string& label, std::ostream& out,
                  std::ostream& err, ProgressDisplay& progress, bool quiet) {
  const int64_t n = static_cast<int64_t>(members.size());
  std::string block;
  progress.start(label, "段/秒");
  for (int64_t i = 0; i < n; ++i) {
    block.clear();
    appendBlock(block, members[static_cast<size_t>(i)]);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!out) break;
    progress.update(static_cast<double>(i + 1) / n, "段 " + numberText(i + 1) + "/" + numberText(n),
                    static_cast<double>(i + 1));
  }
  out.flush();
  progress.finish();
  if (!out) {
    err << "haoduan: 写出失败：写入标准输出时出错，输出不完整。\n";
    return kExitFailure;
  }
  if (!quiet) {
    err << "haoduan: 已写出 " << n << " 个号码段（" << n * 10000 << " 个号码）到标准输出\n";
  }
  return kExitOk;
}

int generate(const JobOptions& o, std::istream& in, std::ostream& out, std::ostream& err,
             ProgressDisplay& progress, const CliEnvironment& env) {
  Selection s = resolveSelection(o.province, o.city);
  MemoryControls controls;
  SharedState state;
  selectInWindow(controls, s);

  // Settle where the numbers go before any long work.
  Text folder, outputFile;
  if (o.output.empty()) {
    std::string f = !o.folder.empty()            ? o.folder
                    : !env.defaultFolder.empty() ? env.defaultFolder
                                                 : std::filesystem::current_path().string();
    if (f.back() != '/') f += '/';
    folder = gbkPath(f, "文件夹");
  } else if (o.output != "-") {
    outputFile = gbkPath(o.output, "输出文件");
  }

  HarvestOutcome h;
  if (!o.segmentsFile.empty()) {
    std::string data;
    try {
      data = readInput(o.segmentsFile, in);
    } catch (const std::runtime_error& e) {
      err << "haoduan: " << e.what() << '\n';
      return kExitFailure;
    }
    SegmentList members = parseSegmentFile(std::move(data));
    const auto odd = std::find_if(members.begin(), members.end(), [](const Text& m) {
      return m.size() != 7 ||
             !std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; });
    });
    if (odd != members.end()) {
      err << "haoduan: 注意：号码段“" << gbkToUtf8(*odd)
          << "”不是 7 位数字，按原样放在每个四位尾号前\n";
    }
    controls.setEditText(EditBox::segments, boxTextOf(members));
  } else {
    h = harvest(controls, state, s, parseSource(o.source), siteRootOf(o.site), progress, err);
  }

  // The list exactly as 生成 takes it from 编辑框2.
  const Text box = controls.editText(EditBox::segments);
  const int64_t n = static_cast<int64_t>(splitText(box, " ").size());
  if (o.output == "-") {
    int rc = writeToStream(splitText(box, " "),
                           "生成 " + s.province + "_" + s.cityPart() + "（标准输出）", out, err,
                           progress, o.quiet);
    return rc != kExitOk ? rc : (h.incomplete ? kExitFailure : kExitOk);
  }

  const Text target = outputFile.empty() ? joinTexts(folder, utf8ToGbk(s.province), "_",
                                                     utf8ToGbk(s.cityPart()), ".txt")
                                         : outputFile;
  // Worth a word only where old numbers really stay in front of the new ones.
  std::error_code ec;
  const bool existed = std::filesystem::is_regular_file(gbkToUtf8(target), ec) &&
                       std::filesystem::file_size(gbkToUtf8(target), ec) > 0;

  progress.start("生成 " + s.province + "_" + s.cityPart(), "段/秒");
  controls.onProgress = [&](ProgressBar bar, char kind, int value) {
    if (bar != ProgressBar::outer || kind != 'p' || n == 0) return;
    const int64_t done = std::min<int64_t>(int64_t{value} * 100, n);
    progress.update(static_cast<double>(done) / n, "段 " + numberText(done) + "/" + numberText(n),
                    static_cast<double>(done));
  };
  GenerationReport report;
  if (outputFile.empty()) {
    controls.setEditText(EditBox::path, folder);
    report = runGeneration(controls, state);
  } else {
    report = appendNumberFile(controls, outputFile, splitText(box, " "));
  }
  controls.onProgress = nullptr;
  progress.finish();

  if (report.failed) {
    err << "haoduan: " << gbkToUtf8(report.message) << '\n';
    return kExitFailure;
  }
  if (!o.quiet) {
    err << "haoduan: 已写出 " << report.members << " 个号码段（" << report.members * 10000
        << " 个号码）：" << gbkToUtf8(report.fileName) << (existed ? "（追加在原有内容之后）" : "")
        << '\n';
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

// ---- The parser.

void addJobOptions(CLI::App* cmd, JobOptions& o) {
  cmd->add_option("PROVINCE", o.province, "省份，如 浙江省（省字可省略）")->required();
  cmd->add_option("CITY", o.city, "城市名（杭州）或拼音名（hangzhou）；全部 或省略：所有城市");
  cmd->add_flag("-q,--quiet", o.quiet, "不显示进度条和完成提示（错误照常报告）");
  cmd->add_option("--source", o.source, "号码段的来源：site、offline 或 auto（默认）")
      ->type_name("SOURCE");
  cmd->add_option("--site", o.site, "号码段网站的根地址（默认 " + siteRootUrl() + "）")
      ->type_name("URL");
}

const char* kSourceFooter =
    "来源（--source）：\n"
    "  site     号码段网站\n"
    "  offline  离线数据（编译时的 libphonenumber 数据，不联网）\n"
    "  auto     号码段网站；城市页无响应的城市改用离线数据\n";

void translateLabels(CLI::App& app) {
  auto f = app.get_formatter();
  f->label("Usage", "用法");
  f->label("OPTIONS", "选项");
  f->label("Positionals", "参数");
  f->label("SUBCOMMAND", "命令");
  f->label("SUBCOMMANDS", "命令");
  // Wide characters would break the column alignment of the option lines.
  f->label("REQUIRED", "");
  f->label("TEXT", "");
  f->column_width(24);
}

CLI::App* addCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* cmd = app.add_subcommand(name, description);
  cmd->group("命令");
  cmd->get_help_ptr()->group("选项");
  return cmd;
}

// Option combinations the parser does not check, as one-line reasons.
void checkCombinations(const JobOptions& o, bool isGenerate) {
  if (o.source != "site" && o.source != "offline" && o.source != "auto") {
    throw UsageError("--source 只能是 site、offline 或 auto，不是“" + o.source + "”");
  }
  if (!o.site.empty() && o.source == "offline") {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!isGenerate) return;
  if (!o.segmentsFile.empty() && (o.source != "auto" || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
}

}  // namespace

int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
  CLI::App app("生成某省某城市的手机号码列表：列出省份和城市，获取号码段，写出号码文件。",
               "haoduan");
  app.option_defaults()->group("选项");
  app.set_help_flag("-h,--help", "显示帮助后退出");
  app.set_version_flag("--version", std::string("haoduan ") + kVersion, "显示版本后退出");
  app.require_subcommand(1);
  app.footer(
      "退出码：0 成功；1 任务失败或结果可能不完整（网络、文件）；2 用法错误。\n"
      "每个命令都有 --help，例如 haoduan generate --help。");
  translateLabels(app);

  CLI::App* provinces = addCommand(app, "provinces", "列出省份，每行一个");
  std::string citiesProvince;
  CLI::App* cities = addCommand(app, "cities", "列出一个省份的城市：城市名、制表符、拼音名");
  cities->add_option("PROVINCE", citiesProvince, "省份，如 浙江省（省字可省略）")->required();

  JobOptions o;
  CLI::App* segments = addCommand(app, "segments", "获取号码段，每行一个，写到标准输出");
  addJobOptions(segments, o);
  segments->footer(
      std::string(kSourceFooter) +
      "\n"
      "退出码：0 成功；1 有页面无响应、又没有离线数据补上（已获取的号码段照常输出）；\n"
      "2 用法错误。");

  CLI::App* generate = addCommand(app, "generate", "写出号码文件：每个号码段 10000 个号码");
  addJobOptions(generate, o);
  generate->add_option("--segments", o.segmentsFile, "从文件读号码段（- 为标准输入），不联网")
      ->type_name("FILE|-");
  generate->add_option("--folder", o.folder, "输出文件夹（默认当前文件夹）")->type_name("DIR");
  generate->add_option("-o,--output", o.output, "写到这个文件（- 为标准输出）")
      ->type_name("FILE|-");
  generate->footer(std::string(kSourceFooter) +
                   "\n"
                   "号码段文件：号码段以空白（空格、制表符、换行）分隔，每行一个即可。\n"
                   "每个号码段按原样放在尾号 0000 到 9999 前面，每行一个号码，CR LF 换行。\n"
                   "\n"
                   "文件名：文件夹/省份_城市.txt，全部城市时为 省份_全部.txt。文件夹须已存在；\n"
                   "文件已存在时新号码追加在原有内容之后（与窗口的“生成”相同），--output 也一样。\n"
                   "\n"
                   "退出码：0 成功；1 写出失败（说明哪个文件、原因、完整写出了几个号码段，\n"
                   "已写出的完整号码段保留），或号码段取自网站而有页面无响应（照常写出已获取的\n"
                   "号码段）；2 用法错误。");

  const std::string firstWord = args.empty() ? std::string() : args.front();
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    const std::string_view what = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      if (what.find("PROVINCE") != std::string_view::npos) {
        err << "haoduan: 缺少省份（haoduan provinces 列出全部）\n";
        return kExitUsage;
      }
      if (what.find("subcommand") != std::string_view::npos) {
        const bool typed = !firstWord.empty() && firstWord[0] != '-';
        err << "haoduan: " << (typed ? "未知的命令“" + firstWord + "”" : std::string("缺少命令"))
            << "：命令有 provinces、cities、segments、generate（haoduan --help 查看用法）\n";
        return kExitUsage;
      }
    }
    err << "haoduan: " << what << "（haoduan --help 查看用法）\n";
    return kExitUsage;
  }

  ProgressDisplay::Clock clock = env.clock;
  if (!clock) {
    clock = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  ProgressDisplay progress(err, env.stderrIsTerminal && !o.quiet, env.terminalColumns, clock);

  try {
    if (*provinces) return listProvinces(out);
    if (*cities) return listCities(citiesProvince, out);
    checkCombinations(o, generate->parsed());
    if (*segments) return printSegments(o, out, err, progress);
    if (*generate) return cli::generate(o, in, out, err, progress, env);
  } catch (const UsageError& e) {
    progress.finish();
    err << "haoduan: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    progress.finish();
    err << "haoduan: " << e.what() << '\n';
    return kExitFailure;
  }
  return kExitUsage;
}

}  // namespace haoduan::cli
