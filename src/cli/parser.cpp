// The argument parser: the only file that knows CLI11. It reads the
// arguments into the commands' options and calls one command.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>

#include "cli/cli.h"
#include "cli/commands.h"
#include "harvest/harvest_engine.h"

namespace haoduan::cli {

namespace {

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

}  // namespace

int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
  CLI::App app("生成某省某城市的手机号码列表：列出省份和城市，获取号码段，写出号码文件。",
               "haoduan");
  app.option_defaults()->group("选项");
  app.set_help_flag("-h,--help", "显示帮助后退出");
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
    CommandIo io{in, out, err, progress, env};
    if (*provinces) return listProvinces(io);
    if (*cities) return listCities(citiesProvince, io);
    checkJobOptions(o, generate->parsed());
    if (*segments) return printSegments(o, io);
    if (*generate) return generateNumbers(o, io);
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
