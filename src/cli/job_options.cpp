// The options segments and generate share: declared once, read and checked
// once parsed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>

#include "cli/command.h"
#include "harvest/harvest_engine.h"
#include "offline/segment_data.h"
#include "text/encoding.h"
#include "text/utf8_text.h"
#include "web/url_parts.h"

namespace haoduan::cli {
namespace {

// Numbers per split file at most: far above any list one city gives, and
// small enough that no count of files or numbers derived from it overflows.
constexpr std::uint64_t kMaxSplit = 1000000000;

// Accepts the same four names the source footer lists; only exact matches count, and an empty text
// keeps the default auto.
Source readSource(const std::string& text) {
  static constexpr std::array<std::pair<std::string_view, Source>, 4> names{{
      {"site", Source::site},
      {"offline", Source::offline},
      {"auto", Source::automatic},
      {"merge", Source::merge},
  }};
  if (text.empty()) return Source::automatic;
  for (const auto& [name, source] : names) {
    if (text == name) return source;
  }
  throw UsageError("--source 只能是 site、offline、auto 或 merge，不是“" + shortened(text) + "”");
}

// A whole number of at least `least` that fits 64 bits, as the user typed it.
std::uint64_t readCount(const std::string& text, const char* option, std::uint64_t least) {
  std::uint64_t value = 0;
  // Twenty digits is the most 64 bits can hold (the largest value, 18446744073709551615, has 20),
  // so longer text is refused before the loop; empty text is refused too.
  bool ok = !text.empty() && text.size() <= 20;
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Stops before multiplying would pass UINT64_MAX: with value 1844674407370955161, digit 5
    // gives exactly 18446744073709551615 and is taken, while digit 6 exceeds (UINT64_MAX - 6) / 10
    // = 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  // A sign, space, letter, overflow or value below least all end here; least 1 words the message
  // as positive and least 0 as non-negative.
  if (!ok || value < least) {
    throw UsageError(std::string(option) + " 要一个" + (least > 0 ? "正" : "非负") + "整数，不是“" +
                     shortened(text) + "”");
  }
  return value;
}

}  // namespace

const char* const kProvinceHelp = "省份：浙江省、浙江 或 zhejiang；直辖市写 北京 等";

const char* const kSourceFooter =
    "来源（--source）：\n"
    "  site     号码段网站\n"
    "  offline  离线的号段数据（内置或 haoduan data import 导入的，不联网）\n"
    "  auto     号码段网站；网站没有给出任何号码段的城市改用离线数据\n"
    "  merge    号码段网站，每个城市再加上网站没列出的离线号码段（报告各有几个）\n"
    "城市为“全部”时，offline、auto 和 merge 还会加上离线数据里有、\n"
    "城市列表里没有的城市（如泉州）。\n";

const char* const kFilterFooter =
    "\n"
    "筛选（同时给出时都要满足）：运营商有 移动、联通、电信、广电，也可写 中国移动 等全称\n"
    "或 cmcc、cucc、ctcc、cbn；虚拟 是全部虚拟运营商，也可写 移动虚拟、联通虚拟、电信虚拟；\n"
    "移动 只含中国移动自己的号段。运营商按号段的分配判断，携号转网的号码不在此列。\n";

// Declares the shared options on cmd. --source goes into typed.source as text so that readSource
// can refuse it with its own message; the rest land in o directly.
void addJobOptions(CLI::App* cmd, JobOptions& o, JobOptionTexts& typed) {
  cmd->add_option("PROVINCE", o.province, kProvinceHelp)->required();
  cmd->add_option("CITY", o.city, "城市名（杭州）或拼音名（hangzhou）；全部 或省略：所有城市");
  cmd->add_flag("-q,--quiet", o.quiet, "不显示进度条和完成提示（错误照常报告）");
  cmd->add_option("--source", typed.source, "号码段的来源：site、offline、auto（默认）或 merge")
      ->type_name("SOURCE");
  cmd->add_option("--site", o.site, "号码段网站的根地址（默认 " + gbkToUtf8(siteRootUrl()) + "）")
      ->type_name("URL");
  cmd->add_option("--timeout", o.timeoutSeconds, "每个页面最多等待的秒数，超过算作失败（默认 60）")
      ->type_name("SECONDS");
  cmd->add_option("--carrier", o.carriers, "只要这些运营商的号码段（逗号分隔）")->type_name("LIST");
  cmd->add_option("--prefix", o.prefixes, "只要以这些数字（3 到 7 位）开头的号码段")
      ->type_name("LIST");
  cmd->add_flag("--unique", o.unique, "重复的号码段只留第一次出现的");
  addDataOption(cmd, o.dataFile);
}

void addDataOption(CLI::App* cmd, std::string& file) {
  cmd->add_option("--data", file, "这次用这个号段数据文件（phone.dat、zdb 或号段表），不导入")
      ->type_name("FILE");
}

bool useDataOption(const std::string& file, CommandIo& io) {
  if (file.empty()) return true;
  const Status used = useSegmentDataFile(file);
  if (used.ok()) return true;
  io.err << "haoduan: " << used.reason() << "\n";
  return false;
}

// If the byte count utf8PrefixBytes gives for most covers the whole text, the text comes back
// unchanged; otherwise its first i bytes are followed by an ellipsis and the full length in bytes.
std::string shortened(std::string_view utf8, size_t most) {
  const size_t i = utf8PrefixBytes(utf8, most);
  if (i >= utf8.size()) return std::string(utf8);
  return std::string(utf8.substr(0, i)) + "…（共 " + std::to_string(utf8.size()) + " 字节）";
}

// Checks run in this order because later ones read values set earlier: the source before --site,
// and --sample before --seed. Options that only generate has are checked only when isGenerate.
void readJobOptions(const JobOptionTexts& typed, bool isGenerate, JobOptions* out) {
  JobOptions& o = *out;
  o.source = readSource(typed.source);
  if (!o.site.empty() && o.source == Source::offline) {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!o.site.empty()) {
    const Text problem = siteRootProblem(utf8ToGbk(o.site));
    if (!problem.empty()) {
      throw UsageError("--site “" + shortened(o.site) + "”：" + gbkToUtf8(problem));
    }
  }
  if (!(o.timeoutSeconds > 0 && o.timeoutSeconds <= 86400)) {
    throw UsageError("--timeout 要在 0 到 86400 秒之间");
  }
  if (!isGenerate) return;
  // Since source defaults to automatic, only a --source other than auto, or any --site, conflicts
  // with --segments.
  if (!o.segmentsFile.empty() && (o.source != Source::automatic || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
  // --sample must be at least 1, so o.sample is nonzero whenever it was given, which the --seed
  // check just below relies on.
  if (!typed.sample.empty()) o.sample = readCount(typed.sample, "--sample", 1);
  if (!typed.seed.empty()) {
    if (o.sample == 0) throw UsageError("--seed 只用于 --sample");
    o.seed = readCount(typed.seed, "--seed", 0);
  }
  if (!typed.split.empty()) {
    // Bounding by kMaxSplit also lets the cast to int64 below keep the value unchanged, since
    // 1000000000 fits with room to spare.
    const std::uint64_t n = readCount(typed.split, "--split", 1);
    if (n > kMaxSplit) {
      throw UsageError("--split 要 1 到 " + std::to_string(kMaxSplit) +
                       " 之间的整数（每个文件的号码数），不是“" + typed.split + "”");
    }
    o.split = static_cast<std::int64_t>(n);
    if (o.output == "-") throw UsageError("--split 写出多个文件，不能与 --output - 同用");
  }
}

}  // namespace haoduan::cli
