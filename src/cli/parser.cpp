// The argument parser: the only file that knows CLI11. It reads the
// arguments into the commands' options and calls one command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/help_examples.h"
#include "haoduan/version.h"
#include "harvest/harvest_engine.h"
#include "numbers/write_status.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan::cli {

namespace {

void addJobOptions(CLI::App* cmd, JobOptions& o, JobOptionTexts& typed) {
  cmd->add_option("PROVINCE", o.province, "省份，如 浙江省（省字可省略）")->required();
  cmd->add_option("CITY", o.city, "城市名（杭州）或拼音名（hangzhou）；全部 或省略：所有城市");
  cmd->add_flag("-q,--quiet", o.quiet, "不显示进度条和完成提示（错误照常报告）");
  cmd->add_option("--source", typed.source, "号码段的来源：site、offline、auto（默认）或 merge")
      ->type_name("SOURCE");
  cmd->add_option("--site", o.site, "号码段网站的根地址（默认 " + siteRootUrl() + "）")
      ->type_name("URL");
  cmd->add_option("--timeout", o.timeoutSeconds, "每个页面最多等待的秒数，超过算作失败（默认 60）")
      ->type_name("SECONDS");
  cmd->add_option("--carrier", o.carriers, "只要这些运营商的号码段（逗号分隔）")->type_name("LIST");
  cmd->add_option("--prefix", o.prefixes, "只要以这些数字（3 到 7 位）开头的号码段")
      ->type_name("LIST");
  cmd->add_flag("--unique", o.unique, "重复的号码段只留第一次出现的");
}

// An "例子" block: each command with its note in one column after it.
std::string examples(std::initializer_list<std::pair<const char*, const char*>> lines) {
  int column = 0;
  for (const auto& [command, note] : lines) column = std::max(column, displayWidth(command));
  std::string s = "例子：\n";
  for (const auto& [command, note] : lines) {
    s += "  " + std::string(command);
    if (*note != '\0') {
      s += std::string(static_cast<size_t>(column - displayWidth(command) + 2), ' ') + note;
    }
    s += '\n';
  }
  return s;
}

const char* kSourceFooter =
    "来源（--source）：\n"
    "  site     号码段网站\n"
    "  offline  离线的号段数据（内置或 haoduan data import 导入的，不联网）\n"
    "  auto     号码段网站；网站没有给出任何号码段的城市改用离线数据\n"
    "  merge    号码段网站，每个城市再加上网站没列出的离线号码段（报告各有几个）\n"
    "城市为“全部”时，offline、auto 和 merge 还会加上离线数据里有、\n"
    "城市列表里没有的城市（如泉州）。\n";

const char* kDataTableFormat =
    "号段表（TSV）的格式：UTF-8 文字（可带 BOM），每行一个号段，以制表符分隔的 6 列：\n"
    "  号段  省份  城市  运营商  区号  邮编\n"
    "例如 1300360<TAB>浙江<TAB>杭州<TAB>联通<TAB>0571<TAB>310000。\n"
    "- 号段是 13 到 19 开头的 7 位数字，每个只出现一次，次序不限；整份数据至少 100000 个；\n"
    "- 省份写作 浙江 或 浙江省、广西 或 广西壮族自治区，直辖市写作 北京（或 直辖市 北京）；\n"
    "  城市写作 杭州 或 杭州市；名称里不能有制表符、换行等控制字符和“|”，每项最多 96 字节；\n"
    "- 运营商：移动、联通、电信、广电、移动虚拟、联通虚拟、电信虚拟、广电虚拟、未知，\n"
    "  也可写 中国移动 等；\n"
    "- # 开头的行是注释，其中“# data version YYYYMMDD”是数据的版本（没有时按在用数据的\n"
    "  月份算）；以 segment<TAB> 开头的表头行和空行略过；\n"
    "- haoduan segments --long 的 7 列输出（运营商后多一列来源）也可直接导入。\n"
    "haoduan data export 写出的就是这种表。省份和城市大多对不上城市列表的文件不会导入。\n";

const char* kFilterFooter =
    "\n"
    "筛选（同时给出时都要满足）：运营商有 移动、联通、电信、广电，也可写 中国移动 等全称\n"
    "或 cmcc、cucc、ctcc、cbn；虚拟 是全部虚拟运营商，也可写 移动虚拟、联通虚拟、电信虚拟；\n"
    "移动 只含中国移动自己的号段。运营商按号段的分配判断，携号转网的号码不在此列。\n";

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

std::string helpHint(const std::string& firstWord) {
  return "（haoduan " +
         (firstWord.empty() || firstWord[0] == '-' ? std::string() : firstWord + " ") +
         "--help 查看用法）";
}

// Arguments no command took, in the order given: the first unknown option,
// or the extra arguments.
std::string extrasText(const std::vector<std::string>& extras, const std::string& firstWord) {
  for (const std::string& e : extras) {
    if (e.size() > 1 && e[0] == '-') {
      return "不认识的选项“" + shortened(e) + "”" + helpHint(firstWord);
    }
  }
  std::string joined;
  for (const std::string& e : extras) joined += (joined.empty() ? "" : " ") + e;
  return "多余的参数“" + shortened(joined) + "”：这个命令用不到它，含空格的名称请加引号" +
         helpHint(firstWord);
}

// CLI11's own words are English: each kind of mistake in Chinese, with the
// token it is about and what to do.
std::string parseErrorText(const CLI::ParseError& e, const std::string& firstWord) {
  const std::string what = e.what();
  const auto afterMarker = [&](std::string_view marker) {
    const size_t at = what.find(marker);
    return at == std::string::npos ? std::string() : what.substr(at + marker.size());
  };
  // The option a message starts with ("--timeout: ...").
  const std::string option = what.substr(0, std::min(what.find(':'), what.find(' ')));
  const std::string help = helpHint(firstWord);
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    const std::string rest = afterMarker("Could not convert: ");
    const size_t eq = rest.find(" = ");
    if (eq != std::string::npos) {
      return rest.substr(0, eq) + " 要一个数，不是“" + shortened(rest.substr(eq + 3)) + "”" + help;
    }
    return option + " 是开关，后面不带值" + help;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return option + " 后面缺少值" + help;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return "缺少必需的参数" + help;
  return "参数有误" + help;
}

// An option given an empty value ("-o ''") would silently mean its default.
// --name may be empty: the contacts are then just numbered.
void refuseEmptyValues(const CLI::App& cmd) {
  for (const CLI::Option* opt : cmd.get_options()) {
    if (opt->get_positional() || opt->get_type_size() == 0 || opt->count() == 0) continue;
    if (opt->check_name("--name")) continue;
    for (const std::string& value : opt->results()) {
      if (value.empty()) {
        throw UsageError(opt->get_name() + " 的值是空的：请写出值，或去掉这个选项以用默认值");
      }
    }
  }
}

// A message that reached here without words of ours (a library's English)
// is still told in Chinese, with the original for a report.
std::string userText(const std::string& what) {
  const bool ours = std::any_of(what.begin(), what.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (ours) return what;
  return "意外的错误，任务没有完成（" + shortened(what) +
         "）：请重试；仍然出错时请把这一行报告给开发者";
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

CLI::App* addCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* cmd = app.add_subcommand(name, description);
  cmd->group("命令");
  cmd->get_help_ptr()->group("选项");
  return cmd;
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
  // Global options (--encoding, --help, --version) are taken after the
  // command and its arguments too: what a command does not know falls
  // through to the program's own options. Commands inherit this.
  app.fallthrough();
  std::string encoding;
  if (env.chooseEncoding) {
    app.add_option("--encoding", encoding,
                   "重定向到文件或管道的文字的编码：utf-8 或 gbk（默认为控制台的代码页）")
        ->type_name("ENCODING")
        ->check(CLI::IsMember({"utf-8", "utf8", "gbk"}, CLI::ignore_case));
  }
  app.footer(
      "退出码：0 成功；1 任务失败或结果可能不完整（网络、文件）；2 用法错误。\n"
      "每个命令都有 --help，例如 haoduan generate --help。");
  translateLabels(app);

  CLI::App* provinces = addCommand(app, "provinces", "列出省份，每行一个");
  std::string citiesProvince;
  CLI::App* cities = addCommand(app, "cities", "列出一个省份的城市：城市名、制表符、拼音名");
  cities->add_option("PROVINCE", citiesProvince, "省份，如 浙江省（省字可省略）")->required();
  cities->footer(examples({{kFindCityExample.command, kFindCityExample.note}}));

  JobOptions o;
  JobOptionTexts typed;
  CLI::App* segments = addCommand(app, "segments", "获取号码段，每行一个，写到标准输出");
  addJobOptions(segments, o, typed);
  segments->add_flag("--long", o.longForm,
                     "每行：号码段、省份、城市、运营商、来源、区号、邮编（制表符分隔）");
  segments->footer(
      std::string(kSourceFooter) + kFilterFooter + "\n" +
      examples({{"haoduan segments 浙江省 杭州 --source offline", "杭州的号码段，不联网"},
                {"haoduan segments 浙江省 hangzhou -q", "网站的号码段，不显示进度"},
                {"haoduan segments 浙江省 杭州 --timeout 20", "每个页面最多等 20 秒"},
                {"haoduan segments 浙江省 杭州 --site http://127.0.0.1:8080/", "换一个号码段网站"},
                {"haoduan segments 浙江省 杭州 --source merge --long",
                 "网站加离线，带城市、运营商、来源"},
                {"haoduan segments 浙江省 --carrier 移动,联通", "只要中国移动和中国联通的号码段"},
                {"haoduan segments 浙江省 --prefix 139,1380571", "只要以 139 或 1380571 开头的"},
                {"haoduan segments 浙江省 --unique", "重复的号码段只留一个"}}) +
      "\n"
      "退出码：0 成功；1 有页面无响应、又没有离线数据补上（已获取的号码段照常输出）；\n"
      "2 用法错误。");

  CLI::App* generate = addCommand(app, "generate", "写出号码文件：每个号码段 10000 个号码");
  addJobOptions(generate, o, typed);
  generate->add_option("--segments", o.segmentsFile, "从文件读号码段（- 为标准输入），不联网")
      ->type_name("FILE|-");
  generate->add_option("--folder", o.folder, "输出文件夹（默认当前文件夹）")->type_name("DIR");
  generate->add_option("-o,--output", o.output, "写到这个文件（- 为标准输出）")
      ->type_name("FILE|-");
  generate->add_option("--mask", o.mask, "只写出与 11 位模板相符的号码（? 或 * 为任一数字）")
      ->type_name("PATTERN");
  generate->add_option("--exclude", o.excludeFile, "不写出这个文件里的号码（- 为标准输入）")
      ->type_name("FILE|-");
  generate->add_option("--sample", typed.sample, "从可写的号码中随机抽 N 个，按大小排列")
      ->type_name("N");
  generate->add_option("--seed", typed.seed, "抽样的种子：同一种子抽出同样的号码")->type_name("S");
  generate->add_option("--format", o.format, "文件格式：txt（默认）、csv 或 vcf")
      ->type_name("FORMAT");
  CLI::Option* name = generate->add_option("--name", o.name, "vcf 联系人名称的前缀（默认 号码）")
                          ->type_name("PREFIX");
  generate
      ->add_option("--split", typed.split,
                   "每个文件最多 N 个号码（N 为 1 到 1000000000）：名称_0001、名称_0002……")
      ->type_name("N");
  generate->footer(
      std::string(kSourceFooter) + kFilterFooter +
      "\n"
      "号码段文件：号码段以空白（空格、制表符、换行）分隔，每行一个即可。\n"
      "每个号码段按原样放在尾号 0000 到 9999 前面，每行一个号码，CR LF 换行。\n"
      "排除文件：每行一个号码，可写 +86、86、空格和横线；7 到 10 位时去掉以它开头的\n"
      "所有号码。有一行不是号码就不写出任何号码。\n"
      "\n"
      "格式：txt 与窗口写出的相同；csv 为 UTF-8（带 BOM，表格软件可直接打开），\n"
      "表头 号码,省份,城市,运营商，以 = + - @ 开头的格子前加一个 '（防止表格软件当作\n"
      "公式）；vcf 为每个号码一张 vCard 3.0 名片。都用 CR LF 换行。\n"
      "\n"
      "文件名：文件夹/省份_城市.txt（或 .csv、.vcf），全部城市时为 省份_全部.txt。\n"
      "文件夹不存在时先建好。txt 文件已存在时新号码追加在原有内容之后（与窗口的“生成”\n"
      "相同），--output 也一样；csv、vcf 和分割的文件总是新建，已存在时不写出。\n"
      "\n" +
      examples({{kFolderExample.command, kFolderExample.note},
                {"haoduan generate 浙江省 杭州 -o 杭州.txt", "自己起文件名"},
                {kStdoutExample.command, kStdoutExample.note},
                {"haoduan generate 浙江省 杭州 --segments 号码段.txt", "号码段取自文件，不联网"},
                {"haoduan generate 浙江省 杭州 --source offline -q", "离线号码段，不显示进度"},
                {"haoduan generate 浙江省 杭州 --site http://127.0.0.1:8080/", "换一个号码段网站"},
                {"haoduan generate 浙江省 杭州 --timeout 20", "每个页面最多等 20 秒"},
                {"haoduan generate 浙江省 杭州 --source merge", "网站加离线的号码段"},
                {"haoduan generate 浙江省 杭州 --carrier 移动", "只要中国移动的号码"},
                {"haoduan generate 浙江省 杭州 --prefix 139,188", "只要 139 和 188 开头的"},
                {"haoduan generate 浙江省 --unique", "重复的号码段只写一次"},
                {"haoduan generate 浙江省 杭州 --mask 139????8888", "只要尾号 8888 的 139 号码"},
                {"haoduan generate 浙江省 杭州 --exclude 不要联系.txt", "不写出名单上的号码"},
                {"haoduan generate 浙江省 杭州 --sample 1000 --seed 7", "随机 1000 个，可重现"},
                {"haoduan generate 浙江省 杭州 --format csv", "写成 浙江省_杭州.csv"},
                {"haoduan generate 浙江省 杭州 --format vcf --name 客户", "名片：客户1、客户2……"},
                {"haoduan generate 浙江省 杭州 --split 50000", "浙江省_杭州_0001.txt 等"}}) +
      "\n"
      "退出码：0 成功；1 写出失败（说明哪个文件、原因、完整写出了多少，已写出的完整\n"
      "号码保留），或号码段取自网站而有页面无响应（照常写出已获取的号码段），或排除\n"
      "文件有误，或可抽的号码不够；2 用法错误。");

  std::vector<std::string> numbers;
  CLI::App* lookup = addCommand(app, "lookup", "查号码的省份、城市和运营商，每个号码一行");
  lookup->add_option("NUMBER", numbers, "号码（7 到 11 位，可带 +86、空格、横线）；- 读标准输入")
      ->required();
  lookup->footer(
      "输出：号码（照原样）、省份、城市、运营商，以制表符分隔，每个输入行一行、次序不变，\n"
      "可以直接贴在原来的列表旁边。查不到的一栏为“未知”；不是号码的一行写出“错误：”\n"
      "和原因，最后退出码为 1。空行照样输出空行。省份和城市取自离线数据，运营商按\n"
      "号段的分配判断（携号转网的号码不在此列）。\n"
      "\n" +
      examples({{"haoduan lookup 13800138000 +86-139-1234-5678", ""},
                {"haoduan lookup - < 号码.txt > 归属地.txt", ""}}) +
      "\n"
      "退出码：0 成功；1 有的行不是号码，或读写出错；2 用法错误。");

  bool lookupLong = false;
  lookup->add_flag("--long", lookupLong, "再加上区号和邮编两栏");

  // haoduan data [import FILE [--force] | export [FILE] | reset]
  CLI::App* data =
      addCommand(app, "data", "离线号段数据：查看在用的数据，导入更新的数据，导出，或改回内置的");
  std::string dataFile, exportFile;
  bool dataForce = false;
  CLI::App* dataImport =
      data->add_subcommand("import", "导入号段数据文件（phone.dat、.zdb 或号段表）");
  dataImport->add_option("FILE", dataFile, "数据文件")->required();
  dataImport->add_flag("--force", dataForce,
                       "要确认的也导入：比在用的旧、月份在今天之后、有号段的城市少得多");
  dataImport->footer(kDataTableFormat);
  CLI::App* dataExport =
      data->add_subcommand("export", "把在用的号段数据写成号段表（TSV），改过后可再导入");
  dataExport->add_option("FILE", exportFile, "写到这个文件（默认或 - 为标准输出）");
  CLI::App* dataReset = data->add_subcommand("reset", "删除导入的数据，改回内置的号段数据");
  for (CLI::App* sub : {dataImport, dataExport, dataReset}) sub->get_help_ptr()->group("选项");
  data->footer(
      "不带命令时显示在用的号段数据：月份、内置还是导入的、号段个数、有号段的城市数；\n"
      "导入的数据存在却没有用上时说明原因。\n"
      "导入的文件先经检查（校验和、索引次序、位置、号段范围、个数、地区名称），再存进\n"
      "用户数据文件夹，读回核对无误后才替换在用的数据，之后命令行和窗口都用它；坏的文件、\n"
      "中断的导入都不会改变在用的数据。比在用的旧、月份在今天之后、或有号段的城市少得多的\n"
      "数据要加 --force 才导入。内置数据更新时用较新的一份。号段表的格式见\n"
      "haoduan data import --help。\n"
      "\n" +
      examples({{"haoduan data", "在用的号段数据"},
                {"haoduan data import phone.dat", "导入更新的号段数据"},
                {"haoduan data export 号段.tsv", "导出成号段表，改正后再导入"},
                {"haoduan data import 号段.tsv", "导入改过的号段表"},
                {"haoduan data reset", "改回内置的号段数据"}}) +
      "\n"
      "退出码：0 成功；1 文件有误、要确认（--force）或无法保存（在用的数据不变）；\n"
      "2 用法错误；中断时 130（Ctrl+C）或 143（SIGTERM），在用的数据不变。");

  // Arguments no command takes are collected (commands fall through to the
  // program) and said in the order given.
  app.allow_extras();
  const std::string firstWord = args.empty() ? std::string() : args.front();
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
    const std::vector<std::string> extras = app.remaining(true);
    if (!extras.empty()) {
      err << "haoduan: " << extrasText(extras, firstWord) << '\n';
      return kExitUsage;
    }
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app.exit(e, out, err);
      // Help that did not reach its reader is no success.
      out.flush();
      if (!out) {
        err << "haoduan: 无法写出帮助：写入标准输出时出错（磁盘已满或输出已关闭）\n";
        return kExitFailure;
      }
      return kExitOk;
    }
    const std::string_view what = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      if (what.find("FILE") != std::string_view::npos) {
        err << "haoduan: 缺少要导入的数据文件\n";
        return kExitUsage;
      }
      if (what.find("NUMBER") != std::string_view::npos) {
        err << "haoduan: 缺少号码（- 读标准输入）\n";
        return kExitUsage;
      }
      if (what.find("PROVINCE") != std::string_view::npos) {
        err << "haoduan: 缺少省份（haoduan provinces 列出全部）\n";
        return kExitUsage;
      }
      if (what.find("subcommand") != std::string_view::npos) {
        const bool typed = !firstWord.empty() && firstWord[0] != '-';
        err << "haoduan: "
            << (typed ? "未知的命令“" + shortened(firstWord) + "”" : std::string("缺少命令"))
            << "：命令有 provinces、cities、segments、generate、lookup、data（haoduan --help "
               "查看用法）\n";
        return kExitUsage;
      }
    }
    err << "haoduan: " << parseErrorText(e, firstWord) << '\n';
    return kExitUsage;
  }

  // generate puts only number files on standard output: those stay as they are.
  // (The exported table, too: it must import again as it is.)
  if (env.chooseEncoding) {
    env.chooseEncoding(encoding, generate->parsed() || dataExport->parsed());
  }

  ProgressDisplay::Clock clock = env.clock;
  if (!clock) {
    clock = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  ProgressDisplay progress(err, env.stderrIsTerminal && !o.quiet, env.terminalColumns, clock);

  const auto run = [&]() -> int {
    try {
      CommandIo io{in, out, err, progress, env};
      for (CLI::App* cmd : {cities, segments, generate, lookup}) {
        if (cmd->parsed()) refuseEmptyValues(*cmd);
      }
      if (*provinces) return listProvinces(io);
      if (*cities) return listCities(citiesProvince, io);
      if (*lookup) return lookupNumbers(numbers, io, lookupLong);
      if (*data) {
        if (*dataImport) return importData(dataFile, dataForce, io);
        if (*dataExport) return exportData(exportFile, io);
        if (*dataReset) return resetData(io);
        return showData(io);
      }
      o.nameGiven = name->count() > 0;
      readJobOptions(typed, generate->parsed(), &o);
      if (*segments) return printSegments(o, io);
      if (*generate) return generateNumbers(o, io);
    } catch (const UsageError& e) {
      progress.finish();
      err << "haoduan: " << e.what() << '\n';
      return kExitUsage;
    } catch (const std::bad_alloc&) {
      progress.finish();
      err << "haoduan: 内存不足，任务没有完成：请关闭别的程序，或把任务分小（一次一个城市、"
             "用 --split 分成几个文件）后再试\n";
      return kExitFailure;
    } catch (const std::filesystem::filesystem_error& e) {
      progress.finish();
      err << "haoduan: 文件操作失败" << (e.path1().empty() ? "" : "：" + utf8Of(e.path1())) << "："
          << gbkToUtf8(fileErrorReason(e.code().value())) << "\n";
      return kExitFailure;
    } catch (const std::exception& e) {
      progress.finish();
      err << "haoduan: " << userText(e.what()) << '\n';
      return kExitFailure;
    }
    return kExitUsage;
  };
  const int rc = run();
  // Output that did not all arrive is no success (a full disk, a closed pipe).
  out.flush();
  if (!out && rc == kExitOk) {
    err << "haoduan: 写入标准输出时出错（磁盘已满或输出已关闭），输出不完整\n";
    return kExitFailure;
  }
  return rc;
}

}  // namespace haoduan::cli
