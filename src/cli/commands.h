// What the commands of `haoduan` share: the streams they work with, the
// options of the commands that harvest or generate, and the usage error.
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

// Flushes standard output. Text that did not reach it (a full disk, a closed
// pipe) is a failure: said on standard error, kExitFailure; else kExitOk.
inline int finishOutput(CommandIo& io) {
  io.out.flush();
  if (io.out) return kExitOk;
  io.err << "haoduan: " << standardOutputFailure(io.env) << "\n";
  return kExitFailure;
}

// Options of the commands that harvest or generate, read and checked.
struct JobOptions {
  std::string province, city;
  Source source = Source::automatic;
  std::string site;
  double timeoutSeconds = 60;  // the longest one page may take, all of it
  bool quiet = false;
  // segments and generate: filters on segments
  std::string carriers, prefixes;
  bool unique = false;
  // --data: a segment data file for this run (segments and generate)
  std::string dataFile;
  // segments only
  bool longForm = false;
  // generate only
  std::string segmentsFile, folder, output;
  std::string mask, excludeFile;
  std::uint64_t sample = 0;           // numbers to draw at random; 0: no sample
  std::optional<std::uint64_t> seed;  // the sample's; none: a random one, told to the user
  std::int64_t split = 0;             // numbers per file at most; 0: one file
  std::string format = "txt";
  std::string name;
  bool nameGiven = false;
};

// The options of JobOptions that are read into a name or a number, as the
// user typed them; empty when not given.
struct JobOptionTexts {
  std::string source, sample, seed, split;
};

// A token the user gave, cut for a message: at most `most` characters (whole
// UTF-8 characters) followed by "…" when longer, so that a 20 KB mistake
// does not fill the screen.
std::string shortened(std::string_view utf8, size_t most = 40);

// Reads the typed texts into *o and checks what the parser does not (values
// and combinations); throws UsageError naming the option.
void readJobOptions(const JobOptionTexts& typed, bool isGenerate, JobOptions* o);

}  // namespace haoduan::cli
