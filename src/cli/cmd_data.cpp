// haoduan data: which segment data is in use; data import FILE takes a newer
// file into the user's data folder; data reset goes back to the built-in data.
#include "cli/commands.h"
#include "offline/segment_data.h"

namespace haoduan::cli {
namespace {

void describe(const SegmentDataInfo& info, std::ostream& out) {
  out << "号段数据：" << info.year << " 年 " << info.month << " 月"
      << (info.imported ? "（导入的）" : "（内置）") << '\n'
      << "号段：" << info.segmentCount << " 个\n"
      << "城市：" << info.citiesCovered << " 个有号段\n";
  if (info.imported) out << "文件：" << info.path << '\n';
}

}  // namespace

int showData(CommandIo& io) {
  describe(segmentDataInfo(), io.out);
  return finishOutput(io);
}

int importData(const std::string& file, CommandIo& io) {
  const DataImportResult r = importSegmentData(file);
  if (!r.ok) {
    io.err << "haoduan: " << r.message << "；仍在使用" << (r.info.imported ? "导入的 " : "内置的 ")
           << r.info.year << " 年 " << r.info.month << " 月的号段数据\n";
    return kExitFailure;
  }
  io.err << "haoduan: " << r.message << '\n';
  describe(r.info, io.out);
  return finishOutput(io);
}

int resetData(CommandIo& io) {
  const DataImportResult r = resetSegmentData();
  io.err << "haoduan: " << r.message << '\n';
  if (!r.ok) return kExitFailure;
  describe(r.info, io.out);
  return finishOutput(io);
}

}  // namespace haoduan::cli
