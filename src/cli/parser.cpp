// The program's own options and the parse: every command declares itself
// (cmd_*.cpp); this reads the arguments, runs the command named, and turns
// a parse error, an exception or standard output that failed into a message
// and an exit code.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <new>

#include "cli/cli.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "haoduan/version.h"
#include "numbers/write_status.h"
#include "offline/segment_data.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan::cli {

namespace {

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
      return "不认识的选项“" + shortenedForMessage(e) + "”" + helpHint(firstWord);
    }
  }
  std::string joined;
  for (const std::string& e : extras) joined += (joined.empty() ? "" : " ") + e;
  return "多余的参数“" + shortenedForMessage(joined) + "”：这个命令用不到它，含空格的名称请加引号" +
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
      return rest.substr(0, eq) + " 要一个数，不是“" + shortenedForMessage(rest.substr(eq + 3)) +
             "”" + help;
    }
    return option + " 是开关，后面不带值" + help;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return option + " 后面缺少值" + help;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return "缺少必需的参数" + help;
  if (!option.empty() && option[0] == '-') return option + " 的值有误" + help;
  return "参数有误" + help;
}

// An option given an empty value ("-o ''") would silently mean its default,
// unless the command takes an empty value for it.
void refuseEmptyValues(const Command& command) {
  for (const CLI::Option* opt : command.app->get_options()) {
    if (opt->get_positional() || opt->get_type_size() == 0 || opt->count() == 0) continue;
    if (!command.refusesEmptyValue(*opt)) continue;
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
  return "意外的错误，任务没有完成（" + shortenedForMessage(what) +
         "）：请重试；仍然出错时请把这一行报告给开发者";
}

std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

// The values --encoding takes, in any letter case; empty: not given.
bool knownEncoding(const std::string& typed) {
  std::string e = typed;
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e.empty() || e == "utf-8" || e == "utf8" || e == "gbk";
}

// The program's own options, help and labels.
void declareProgram(CLI::App& app, std::string* encoding, const CliEnvironment& env) {
  app.option_defaults()->group("选项");
  app.set_help_flag("-h,--help", "显示帮助后退出");
  app.set_version_flag("--version", std::string("haoduan ") + kVersion, "显示版本后退出");
  app.require_subcommand(1);
  // Global options (--encoding, --help, --version) are taken after the
  // command and its arguments too: what a command does not know falls
  // through to the program's own options. Commands inherit this.
  app.fallthrough();
  if (env.chooseEncoding) {
    app.add_option("--encoding", *encoding,
                   "重定向到文件或管道的文字的编码：utf-8 或 gbk（默认为控制台的代码页）")
        ->type_name("ENCODING");
  }
  app.footer(
      "退出码：0 成功；1 任务失败或结果可能不完整（网络、文件）；2 用法错误。\n"
      "每个命令都有 --help，例如 haoduan generate --help。");
  translateLabels(app);
  // Arguments no command takes are collected (commands fall through to the
  // program) and said in the order given.
  app.allow_extras();
}

// What a parse that stopped says, and its exit code: the help or version
// asked for, or the mistake in one line.
int parseStopped(const CLI::ParseError& e, CLI::App& app,
                 const std::vector<std::unique_ptr<Command>>& commands,
                 const std::string& firstWord, std::ostream& out, std::ostream& err,
                 const CliEnvironment& env) {
  if (e.get_exit_code() == 0) {
    app.exit(e, out, err);
    // Help that did not reach its reader is no success.
    out.flush();
    if (!out) {
      err << "haoduan: 无法写出帮助：" << standardOutputFailure(env) << "\n";
      return kExitFailure;
    }
    return kExitOk;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // A required argument of the command named, or no command at all.
    for (const auto& command : commands) {
      if (command->app->parsed()) {
        err << "haoduan: " << command->missingArgument() << '\n';
        return kExitUsage;
      }
    }
    const bool typed = !firstWord.empty() && firstWord[0] != '-';
    std::string names;
    for (const auto& command : commands) {
      names += (names.empty() ? "" : "、") + command->app->get_name();
    }
    err << "haoduan: "
        << (typed ? "未知的命令“" + shortenedForMessage(firstWord) + "”" : std::string("缺少命令"))
        << "：命令有 " << names << "（haoduan --help 查看用法）\n";
    return kExitUsage;
  }
  err << "haoduan: " << parseErrorText(e, firstWord) << '\n';
  return kExitUsage;
}

// Runs the command; what it throws becomes a line on standard error and an
// exit code.
int runGuarded(Command& command, CommandIo& io) {
  try {
    refuseEmptyValues(command);
    return command.run(io);
  } catch (const UsageError& e) {
    io.progress.finish();
    io.err << "haoduan: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    io.progress.finish();
    io.err << "haoduan: 内存不足，任务没有完成：请关闭别的程序，或把任务分小（一次一个城市、"
              "用 --split 分成几个文件）后再试\n";
    return kExitFailure;
  } catch (const std::filesystem::filesystem_error& e) {
    io.progress.finish();
    io.err << "haoduan: 文件操作失败" << (e.path1().empty() ? "" : "：" + utf8Of(e.path1())) << "："
           << gbkToUtf8(fileErrorReason(e.code().value())) << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    io.progress.finish();
    io.err << "haoduan: " << userText(e.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace

int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliEnvironment& env) {
  CLI::App app("生成某省某城市的手机号码列表：列出省份和城市，获取号码段，写出号码文件。",
               "haoduan");
  std::string encoding;
  declareProgram(app, &encoding, env);
  const std::vector<std::unique_ptr<Command>> commands = allCommands();
  for (const auto& command : commands) command->declare(app);

  const std::string firstWord = args.empty() ? std::string() : args.front();
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return parseStopped(e, app, commands, firstWord, out, err, env);
  }
  const std::vector<std::string> extras = app.remaining(true);
  if (!extras.empty()) {
    err << "haoduan: " << extrasText(extras, firstWord) << '\n';
    return kExitUsage;
  }
  const auto named = std::find_if(commands.begin(), commands.end(),
                                  [](const auto& c) { return c->app->parsed(); });
  if (named == commands.end()) return kExitUsage;  // require_subcommand(1) saw to it
  Command& command = **named;
  if (env.chooseEncoding) {
    if (!knownEncoding(encoding)) {
      err << "haoduan: --encoding 只能是 utf-8 或 gbk，不是“" << shortenedForMessage(encoding)
          << "”" << helpHint("") << '\n';
      return kExitUsage;
    }
    env.chooseEncoding(encoding, command.dataOnStdout());
  }

  ProgressDisplay::Clock clock = env.clock;
  if (!clock) {
    clock = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  ProgressDisplay progress(err, env.stderrIsTerminal && !command.quiet(), env.terminalColumns,
                           clock);
  CommandIo io{in, out, err, progress, env};
  const int rc = runGuarded(command, io);
  // The stored data's image was damaged and made again while the command ran.
  if (const std::string notice = takeSegmentDataNotice(); !notice.empty()) {
    err << "haoduan: 注意：" << notice << '\n';
  }
  // Output that did not all arrive is no success (a full disk, a closed pipe).
  out.flush();
  if (!out && rc == kExitOk) {
    err << "haoduan: " << standardOutputFailure(env) << "，输出不完整\n";
    return kExitFailure;
  }
  return rc;
}

}  // namespace haoduan::cli
