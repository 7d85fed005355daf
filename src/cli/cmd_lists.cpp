// haoduan provinces, haoduan cities PROVINCE.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/help_examples.h"
#include "cli/selection.h"

namespace haoduan::cli {
namespace {

class ProvincesCommand final : public Command {
 public:
  void declare(CLI::App& program) override {
    app = addCommand(program, "provinces", "列出省份，每行一个");
  }
  int run(CommandIo& io) override {
    for (const std::string& p : provinceNames()) io.out << p << '\n';
    return finishOutput(io);
  }
};

class CitiesCommand final : public Command {
 public:
  void declare(CLI::App& program) override {
    app = addCommand(program, "cities", "列出一个省份的城市：城市名、制表符、拼音名");
    app->add_option("PROVINCE", province_, "省份，如 浙江省（省字可省略）")->required();
    app->footer(examples({{kFindCityExample.command, kFindCityExample.note}}));
  }
  int run(CommandIo& io) override {
    Selection s = resolveSelection(province_, "");
    for (const CityName& c : s.cities) io.out << c.name << '\t' << c.slug << '\n';
    return finishOutput(io);
  }

 private:
  std::string province_;
};

}  // namespace

std::unique_ptr<Command> provincesCommand() {
  return std::make_unique<ProvincesCommand>();
}
std::unique_ptr<Command> citiesCommand() {
  return std::make_unique<CitiesCommand>();
}

}  // namespace haoduan::cli
