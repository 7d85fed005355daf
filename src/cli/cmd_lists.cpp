// haoduan provinces, haoduan cities PROVINCE.
#include "cli/commands.h"
#include "cli/selection.h"

namespace haoduan::cli {
int listProvinces(CommandIo& io) {
  for (const std::string& p : provinceNames()) io.out << p << '\n';
  return finishOutput(io);
}

int listCities(const std::string& provinceArg, CommandIo& io) {
  Selection s = resolveSelection(provinceArg, "");
  for (const CityName& c : s.cities) io.out << c.name << '\t' << c.slug << '\n';
  return finishOutput(io);
}

}  // namespace haoduan::cli
