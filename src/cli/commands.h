// What the commands of `haoduan` share: the streams they work with, the
// usage error and how standard output is finished.
// Each command is a unit of its own (cli/command.h, cmd_*.cpp).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/harvest_run.h"
#include "cli/progress.h"
#include "text/status.h"
#include "text/utf8_text.h"

namespace haoduan::cli {

// A mistake in what the user typed: one line on standard error, exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The streams and surroundings a command works with.
struct CommandIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  ProgressDisplay& progress;
  const CliEnvironment& env;
};

// "写入标准输出时出错", with the reason in the words a file's failure gets
// (numbers/write_status.h) when the system said one: "（磁盘已满）".
std::string standardOutputFailure(const CliEnvironment& env);

// The one place a failed engine call becomes words on the command line:
// "haoduan: <before><reason><after>" as one line on err.
void sayFailure(std::ostream& err, const Status& status, std::string_view before = {},
                std::string_view after = {});
// A value the user gave that an engine refused: a UsageError
// "<option>：<reason><after>".
[[noreturn]] void refuseValue(std::string_view option, const Status& status,
                              std::string_view after = {});

// Flushes standard output. Text that did not reach it (a full disk, a closed
// pipe) is a failure: said on standard error, kExitFailure; else kExitOk.
inline int finishOutput(CommandIo& io) {
  io.out.flush();
  if (io.out) return kExitOk;
  io.err << "haoduan: " << standardOutputFailure(io.env) << "\n";
  return kExitFailure;
}

}  // namespace haoduan::cli
