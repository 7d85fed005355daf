// What every command's declaration shares.
#include "cli/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "text/utf8_text.h"

namespace haoduan::cli {

// Calls each command's factory once; this list's order is the order the help lists the commands
// in.
std::vector<std::unique_ptr<Command>> allCommands() {
  std::vector<std::unique_ptr<Command>> all;
  for (auto make : {provincesCommand, citiesCommand, segmentsCommand, generateCommand,
                    lookupCommand, dataCommand}) {
    all.push_back(make());
  }
  return all;
}

void sayFailure(std::ostream& err, const Status& status, std::string_view before,
                std::string_view after) {
  // A failure that came without words is still said as one.
  const std::string& reason = status.reason();
  err << "haoduan: " << before << (reason.empty() ? std::string("失败") : reason) << after << '\n';
}

void refuseValue(std::string_view option, const Status& status, std::string_view after) {
  throw UsageError(std::string(option) + "：" + status.reason() + std::string(after));
}

CLI::App* addCommand(CLI::App& program, const char* name, const char* description) {
  CLI::App* cmd = program.add_subcommand(name, description);
  // Puts the command under "命令" in the program's help, and its own -h under "选项" beside its
  // options.
  cmd->group("命令");
  cmd->get_help_ptr()->group("选项");
  return cmd;
}

std::string examples(std::initializer_list<std::pair<const char*, const char*>> lines) {
  int column = 0;
  // Width is measured in display columns, so notes line up when commands mix Chinese and ASCII.
  for (const auto& [command, note] : lines) column = std::max(column, displayWidth(command));
  std::string s = "例子：\n";
  for (const auto& [command, note] : lines) {
    s += "  " + std::string(command);
    if (*note != '\0') {
      // Pads to two columns past the widest command: widths 10 and 14 give 6 and 2 spaces. An
      // empty note gets no padding.
      s += std::string(static_cast<size_t>(column - displayWidth(command) + 2), ' ') + note;
    }
    s += '\n';
  }
  return s;
}

}  // namespace haoduan::cli
