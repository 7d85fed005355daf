// haoduan provinces, haoduan cities PROVINCE.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/help_examples.h"
#include "cli/selection.h"

namespace haoduan::cli {
namespace {

// Lists provinces in the order provinceSpellings() gives them; each line is the heading, and with
// --long it is followed by the full name, short name and pinyin, tab-separated.
class ProvincesCommand final : public Command {
 public:
  void declare(CLI::App& program) override {
    app = addCommand(program, "provinces", "列出省份，每行一个");
    app->add_flag("--long", long_, "每行：列表中的名称、全称、简称、拼音（制表符分隔）");
    app->footer(
        "省份可以写列表中的名称、全称、简称或拼音：黑龙江、黑龙江省、heilongjiang 都行。\n"
        "直辖市写城市名即可：北京（或 直辖市 北京）。");
  }
  int run(CommandIo& io) override {
    for (const ProvinceSpelling& p : provinceSpellings()) {
      io.out << p.heading;
      if (long_) io.out << '\t' << p.full << '\t' << p.shortName << '\t' << p.pinyin;
      io.out << '\n';
    }
    // The exit code depends on finishOutput, so a failed write to io.out can still fail the
    // command.
    return finishOutput(io);
  }

 private:
  bool long_ = false;
};

class CitiesCommand final : public Command {
 public:
  void declare(CLI::App& program) override {
    app = addCommand(program, "cities", "列出一个省份的城市：城市名、制表符、拼音名");
    app->add_option("PROVINCE", province_, kProvinceHelp)->required();
    app->footer(examples({{kFindCityExample.command, kFindCityExample.note}}));
  }
  std::string missingArgument() const override { return kMissingProvince; }
  int run(CommandIo& io) override {
    // An empty city resolves the province alone; s.city is set only when the resolution picks one
    // city itself.
    Selection s = resolveSelection(province_, "");
    // A municipality named as its own province (北京) lists itself.
    for (size_t i = 0; i < s.cities.size(); ++i) {
      // With s.city set, only that index prints; otherwise every city of the province prints as
      // name, tab, slug.
      if (s.city && *s.city != i) continue;
      io.out << s.cities[i].name << '\t' << s.cities[i].slug << '\n';
    }
    return finishOutput(io);
  }

 private:
  std::string province_;
};

}  // namespace

// Each call gives a new command object that its caller owns.
std::unique_ptr<Command> provincesCommand() {
  return std::make_unique<ProvincesCommand>();
}
std::unique_ptr<Command> citiesCommand() {
  return std::make_unique<CitiesCommand>();
}

}  // namespace haoduan::cli
