// haoduan provinces, haoduan cities PROVINCE.
#include "cli/commands.h"
#include "cli/selection.h"

namespace haoduan::cli {
namespace {

// A list that did not reach standard output (a full disk, a closed pipe) is a failure.
int finishList(CommandIo& io) {
  io.out.flush();
  if (!io.out) {
    io.err << "haoduan: 写入标准输出时出错\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int listProvinces(CommandIo& io) {
  for (const std::string& p : provinceNames()) io.out << p << '\n';
  return finishList(io);
}

int listCities(const std::string& provinceArg, CommandIo& io) {
  Selection s = resolveSelection(provinceArg, "");
  for (const CityName& c : s.cities) io.out << c.name << '\t' << c.slug << '\n';
  return finishList(io);
}

}  // namespace haoduan::cli
