// haoduan data: which segment data is in use; data import FILE takes a newer
// file into the user's data folder; data export writes the data in use as a
// table that imports again; data reset goes back to the built-in data.
#include <filesystem>
#include <fstream>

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

// A stored import that is not in use: why, and what to do about it.
void warnIgnored(const SegmentDataInfo& info, std::ostream& err) {
  if (info.storedIgnored.empty()) return;
  err << "haoduan: 注意：导入的号段数据没有用上：" << info.storedIgnored
      << "。请重新导入（haoduan data import FILE），或用 haoduan data reset 删除它\n";
}

std::string inUse(const SegmentDataInfo& info) {
  return std::string(info.imported ? "导入的 " : "内置的 ") + std::to_string(info.year) + " 年 " +
         std::to_string(info.month) + " 月的号段数据";
}

}  // namespace

int showData(CommandIo& io) {
  const SegmentDataInfo info = segmentDataInfo();
  describe(info, io.out);
  warnIgnored(info, io.err);
  return finishOutput(io);
}

int importData(const std::string& file, bool force, CommandIo& io) {
  DataImportOptions options;
  options.force = force;
  if (io.env.interrupt != nullptr) options.cancel = &io.env.interrupt->stopWriting;
  const DataImportResult r = importSegmentData(file, options);
  switch (r.outcome) {
    case DataImportOutcome::imported:
      io.err << "haoduan: " << r.message << '\n';
      describe(r.info, io.out);
      return finishOutput(io);
    case DataImportOutcome::needsConfirmation:
      io.err << "haoduan: " << r.message << "。确定要换用它，请加上 --force 再导入；仍在使用"
             << inUse(r.info) << '\n';
      return kExitFailure;
    case DataImportOutcome::interrupted:
      io.err << "haoduan: " << r.message << "；仍在使用" << inUse(r.info) << '\n';
      return io.env.interrupt != nullptr ? io.env.interrupt->exitCode() : kExitFailure;
    case DataImportOutcome::refused:
      break;
  }
  io.err << "haoduan: " << r.message << "；仍在使用" << inUse(r.info) << '\n';
  return kExitFailure;
}

int exportData(const std::string& file, CommandIo& io) {
  const std::string table = exportSegmentData();
  if (file.empty() || file == "-") {
    io.out << table;
    return finishOutput(io);
  }
  const std::filesystem::path path(std::u8string(file.begin(), file.end()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(table.data(), static_cast<std::streamsize>(table.size()));
  out.close();
  if (!out) {
    io.err << "haoduan: 无法写入“" << shortened(file) << "”（文件夹不存在、没有权限或磁盘满了）\n";
    return kExitFailure;
  }
  io.err << "haoduan: 已把 " << segmentDataLabel() << "写入“" << file << "”（"
         << segmentDataInfo().segmentCount << " 个号段）\n";
  return kExitOk;
}

int resetData(CommandIo& io) {
  const DataImportResult r = resetSegmentData();
  io.err << "haoduan: " << r.message << '\n';
  if (!r.ok) return kExitFailure;
  describe(r.info, io.out);
  return finishOutput(io);
}

}  // namespace haoduan::cli
