/*
 * Declares and checks the options that the harvesting commands share, storing them in the
 * JobOptions that the derived command hands in. The derived command sets app first and then calls
 * declareJobOptions. After parsing, readJobOptions turns the typed source into a Source and checks
 * --site and --timeout. readSegmentFilter then turns --carrier, --prefix and --unique into a
 * SegmentFilter. Typed values are UTF-8 and go through utf8ToGbk before the site and filter
 * parsers see them, and every refusal is a UsageError naming the option.
 */
#include "cli/job_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>

#include "harvest/harvest_engine.h"
#include "lists/carrier.h"
#include "offline/segment_data.h"
#include "text/encoding.h"
#include "text/utf8_text.h"
#include "web/url_parts.h"

namespace haoduan::cli {
namespace {

// Only an exact, case-sensitive match counts: an empty text (option not given) means auto, and
// anything else, such as "Auto", is refused with the typed text shortened for the message.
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
  throw UsageError("--source 只能是 site、offline、auto 或 merge，不是“" +
                   shortenedForMessage(text) + "”");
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

const char* const kMissingProvince = "缺少省份（haoduan provinces 列出全部）";

std::string JobCommand::missingArgument() const {
  return kMissingProvince;
}

void JobCommand::declareJobOptions() {
  JobOptions& o = job_;
  app->add_option("PROVINCE", o.province, kProvinceHelp)->required();
  app->add_option("CITY", o.city, "城市名（杭州）或拼音名（hangzhou）；全部 或省略：所有城市");
  app->add_flag("-q,--quiet", o.quiet, "不显示进度条和完成提示（错误照常报告）");
  // --source lands in typedSource_ as plain text, so an unknown value gets readSource's own
  // message instead of a parser error.
  app->add_option("--source", typedSource_, "号码段的来源：site、offline、auto（默认）或 merge")
      ->type_name("SOURCE");
  app->add_option("--site", o.site, "号码段网站的根地址（默认 " + gbkToUtf8(siteRootUrl()) + "）")
      ->type_name("URL");
  app->add_option("--timeout", o.timeoutSeconds, "每个页面最多等待的秒数，超过算作失败（默认 60）")
      ->type_name("SECONDS");
  app->add_option("--carrier", o.carriers, "只要这些运营商的号码段（逗号分隔）")->type_name("LIST");
  app->add_option("--prefix", o.prefixes, "只要以这些数字（3 到 7 位）开头的号码段")
      ->type_name("LIST");
  app->add_flag("--unique", o.unique, "重复的号码段只留第一次出现的");
  addDataOption(app, o.dataFile);
}

void addDataOption(CLI::App* cmd, std::string& file) {
  cmd->add_option("--data", file, "这次用这个号段数据文件（phone.dat、zdb 或号段表），不导入")
      ->type_name("FILE");
}

bool useDataOption(const std::string& file, CommandIo& io) {
  // Without --data there is nothing to load and the run goes on; a file that cannot be used is
  // reported on io.err and false tells the caller to stop.
  if (file.empty()) return true;
  const Status used = useSegmentDataFile(file);
  if (used.ok()) return true;
  sayFailure(io.err, used);
  return false;
}

void JobCommand::readJobOptions() {
  JobOptions& o = job_;
  // The source is read first because the --site check just below depends on it.
  o.source = readSource(typedSource_);
  if (!o.site.empty() && o.source == Source::offline) {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!o.site.empty()) {
    const Status checked = checkSiteRoot(utf8ToGbk(o.site));
    if (!checked.ok()) {
      refuseValue("--site “" + shortenedForMessage(o.site) + "”", checked);
    }
  }
  // Written as a negation so that NaN, for which both comparisons are false, is refused as well;
  // 60 and 0.5 pass, while 0 and 86401 do not.
  if (!(o.timeoutSeconds > 0 && o.timeoutSeconds <= 86400)) {
    throw UsageError("--timeout 要在 0 到 86400 秒之间");
  }
}

SegmentFilter JobCommand::readSegmentFilter() const {
  SegmentFilter filter;
  // A value that cannot be used names its option before the engine's reason.
  const auto check = [](const char* option, const Status& status) {
    if (!status.ok()) refuseValue(option, status);
  };
  if (!job_.carriers.empty()) {
    check("--carrier", parseCarrierList(utf8ToGbk(job_.carriers), &filter.carriers));
  }
  if (!job_.prefixes.empty()) {
    check("--prefix", parsePrefixList(utf8ToGbk(job_.prefixes), &filter.prefixes));
  }
  filter.unique = job_.unique;
  return filter;
}

// Only filters in use get a count: with carriers and --unique given and kept 10, otherCarrier 3,
// repeated 2, the result is 筛选后留下 10 个号码段（去掉运营商不符 3 个，重复 2 个）.
std::string filterSummary(const SegmentFilter& filter, const FilterCounts& counts) {
  std::string s = "筛选后留下 " + std::to_string(counts.kept) + " 个号码段";
  std::vector<std::string> dropped;
  if (!filter.carriers.empty())
    dropped.push_back("运营商不符 " + std::to_string(counts.otherCarrier) + " 个");
  if (!filter.prefixes.empty())
    dropped.push_back("前缀不符 " + std::to_string(counts.otherPrefix) + " 个");
  if (filter.unique) dropped.push_back("重复 " + std::to_string(counts.repeated) + " 个");
  std::string joined;
  for (size_t i = 0; i < dropped.size(); ++i) joined += (i ? "，" : "") + dropped[i];
  return s + "（去掉" + joined + "）";
}

}  // namespace haoduan::cli
