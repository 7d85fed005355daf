// The commands of `haoduan`, one function each, over the core's engines.
// The parser (parser.cpp) reads the arguments into these options and calls
// one of them; nothing here knows the parser.
#pragma once

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "cli/cli.h"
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

// Options of the commands that harvest or generate.
struct JobOptions {
  std::string province, city;
  std::string source = "auto";
  std::string site;
  bool quiet = false;
  // generate only
  std::string segmentsFile, folder, output;
};

int listProvinces(CommandIo& io);
int listCities(const std::string& province, CommandIo& io);
int printSegments(const JobOptions& o, CommandIo& io);
int generateNumbers(const JobOptions& o, CommandIo& io);

// Option combinations the parser does not check; throws UsageError.
void checkJobOptions(const JobOptions& o, bool isGenerate);

}  // namespace haoduan::cli
