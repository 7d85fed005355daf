// haoduan provinces, haoduan cities PROVINCE.
#include "cli/commands.h"
#include "cli/selection.h"

namespace haoduan::cli {

int listProvinces(CommandIo& io) {
  for (const std::string& p : provinceNames()) io.out << p << '\n';
  return kExitOk;
}

int listCities(const std::string& provinceArg, CommandIo& io) {
  Selection s = resolveSelection(provinceArg, "");
  for (const CityName& c : s.cities) io.out << c.name << '\t' << c.slug << '\n';
  return kExitOk;
}

}  // namespace haoduan::cli
