// One command of `haoduan` in one class (cmd_*.cpp; provinces and cities
// share cmd_lists.cpp): the command declares its
// own arguments, options and help on the program, and runs with what was
// read into them. runCli (parser.cpp) adds every command, parses, and runs
// the one the user named; it keeps the program's own options and turns what
// went wrong into messages and exit codes.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace haoduan::cli {

class Command {
 public:
  virtual ~Command() = default;
  // Adds the command, its options and help to the program; sets `app`.
  virtual void declare(CLI::App& program) = 0;
  // Runs the command once the arguments are read. Throws UsageError for a
  // value the parser could not check.
  virtual int run(CommandIo& io) = 0;
  // -q: no progress bar and no closing summary.
  virtual bool quiet() const { return false; }
  // Standard output carries data (number files, the exported table) that
  // goes out as it is, whatever --encoding says.
  virtual bool dataOnStdout() const { return false; }
  // An option given an empty value ("-o ''") would silently mean its
  // default: refused, unless the command takes an empty value for it.
  virtual bool refusesEmptyValue(const CLI::Option& option) const {
    (void)option;
    return true;
  }
  // What the user is told when a required argument is missing: each
  // command names its own ("缺少省份（…）").
  virtual std::string missingArgument() const { return "缺少必需的参数"; }

  // The command as added to the program.
  CLI::App* app = nullptr;
};

// Every command, in the order the help lists them.
std::vector<std::unique_ptr<Command>> allCommands();

std::unique_ptr<Command> provincesCommand();
std::unique_ptr<Command> citiesCommand();
std::unique_ptr<Command> segmentsCommand();
std::unique_ptr<Command> generateCommand();
std::unique_ptr<Command> lookupCommand();
std::unique_ptr<Command> dataCommand();

// Adds a command named `name` to the program's list of commands.
CLI::App* addCommand(CLI::App& program, const char* name, const char* description);

// An "例子" block: each command with its note in one column after it.
std::string examples(std::initializer_list<std::pair<const char*, const char*>> lines);

// --data FILE: the segment data file a command uses for this run instead
// of the data in use (lookup, segments, generate).
void addDataOption(CLI::App* cmd, std::string& file);
// Switches to that file when one was given. False, the reason said on
// standard error, when it cannot be used.
bool useDataOption(const std::string& file, CommandIo& io);

// The help of the PROVINCE argument, and what is said when it is missing.
extern const char* const kProvinceHelp;
extern const char* const kMissingProvince;
// The help's paragraphs on --source and on the filters.
extern const char* const kSourceFooter;
extern const char* const kFilterFooter;

}  // namespace haoduan::cli
