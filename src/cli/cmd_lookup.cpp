// haoduan lookup: the province, city and carrier of numbers, one answer line
// per number so that the answers can be pasted beside the list.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/stream_sink.h"
#include "lists/number_lookup.h"

namespace haoduan::cli {
namespace {

bool interrupted(const CommandIo& io) {
  return io.env.interrupt != nullptr && io.env.interrupt->signalled();
}

class LookupCommand final : public Command {
 public:
  void declare(CLI::App& program) override;
  int run(CommandIo& io) override;
  std::string missingArgument() const override { return "缺少号码（- 读标准输入）"; }

 private:
  std::vector<std::string> numbers_;
  bool longForm_ = false;
  std::string dataFile_;  // area code and postcode follow the carrier
};

void LookupCommand::declare(CLI::App& program) {
  app = addCommand(program, "lookup", "查号码的省份、城市和运营商，每个号码一行");
  app->add_option("NUMBER", numbers_, "号码（7 到 11 位，可带 +86、空格、横线）；- 读标准输入")
      ->required();
  app->footer(
      "输出：号码（照原样）、省份、城市、运营商，以制表符分隔，每个输入行一行、次序不变，\n"
      "可以直接贴在原来的列表旁边。查不到的一栏为“未知”；不是号码的一行写出“错误：”\n"
      "和原因，最后退出码为 1。空行照样输出空行。省份和城市取自离线数据，运营商按\n"
      "号段的分配判断（携号转网的号码不在此列）。\n"
      "\n" +
      examples({{"haoduan lookup 13800138000 +86-139-1234-5678", ""},
                {"haoduan lookup - < 号码.txt > 归属地.txt", ""}}) +
      "\n"
      "退出码：0 成功；1 有的行不是号码，或读写出错；2 用法错误。");
  app->add_flag(
      "--long", longForm_,
      "再加上区号、邮编两栏和号段数据自己的地名一栏（只在它并入别的城市时写出，如 重庆 的 黔江）");
  addDataOption(app, dataFile_);
}

// One answer line per number; "-" reads standard input.
int LookupCommand::run(CommandIo& io) {
  const std::vector<std::string>& numbers = numbers_;
  for (const std::string& number : numbers) {
    // An empty argument is a slip of the shell (an unset variable), not a
    // line to answer with a blank.
    if (trimAsciiSpace(number).empty()) {
      throw UsageError("lookup 的号码是空的：给出号码，或写 - 从标准输入读");
    }
  }
  if (!useDataOption(dataFile_, io)) return kExitFailure;
  StreamSink sink(io.out, io.env.standardOutputError);
  LookupStream stream(sink, longForm_);
  // Made when "-" comes: a lookup of numbers given as arguments never
  // touches (and never faults in) a buffer for standard input.
  std::vector<char> chunk;
  for (const std::string& number : numbers) {
    if (stream.error() != 0) break;  // nowhere to write: stop reading too
    if (number != "-") {
      stream.feed(number);
      stream.feed("\n");
      continue;
    }
    if (chunk.empty()) chunk.resize(size_t{128} << 10);
    char last = '\n';
    // peek waits for the first byte; readsome then takes what has arrived,
    // so answers to typed or piped lines come without waiting for more.
    while (io.in.peek() != std::istream::traits_type::eof()) {
      if (interrupted(io)) break;
      const size_t n = static_cast<size_t>(
          io.in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size())));
      if (n == 0) continue;
      if (!stream.feed(std::string_view(chunk.data(), n))) break;
      last = chunk[n - 1];
      // Nothing more has arrived: answer what came before waiting for more,
      // so typed numbers are answered as they are entered.
      if (io.in.rdbuf()->in_avail() == 0 && !(stream.flush() && io.out.flush())) break;
    }
    if (interrupted(io)) {
      stream.finish();
      sink.close();
      io.err << "haoduan: 已中断：标准输入没有读完，已回答的行照常输出\n";
      return io.env.interrupt->exitCode();
    }
    if (io.in.bad()) {
      io.err << "haoduan: 无法读取标准输入\n";
      return kExitFailure;
    }
    // The input's last line may lack its line break; the next number starts
    // anew. (After a CR the LF only completes its line end.)
    if (last != '\n') stream.feed("\n");
  }
  const bool written = stream.finish() && sink.close() == 0;
  if (!written) {
    io.err << "haoduan: " << standardOutputFailure(io.env) << "\n";
    return kExitFailure;
  }
  if (stream.malformed() > 0) {
    io.err << "haoduan: 有 " << stream.malformed() << " 行不是号码（输出中标有“错误”）\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

std::unique_ptr<Command> lookupCommand() {
  return std::make_unique<LookupCommand>();
}

}  // namespace haoduan::cli
