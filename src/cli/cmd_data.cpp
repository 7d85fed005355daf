// haoduan data: which segment data is in use; data import FILE takes a newer
// file into the user's data folder; data export writes the data in use as a
// table that imports again; data reset goes back to the built-in data.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>

#include "cli/command.h"
#include "offline/segment_data.h"

namespace haoduan::cli {
namespace {

// The table data import takes and data export writes.
const char* const kDataTableFormat =
    "号段表（TSV）的格式：UTF-8 文字（可带 BOM），每行一个号段，以制表符分隔的 6 列：\n"
    "  号段  省份  城市  运营商  区号  邮编\n"
    "例如 1300360<TAB>浙江<TAB>杭州<TAB>联通<TAB>0571<TAB>310000。\n"
    "- 号段是 13 到 19 开头的 7 位数字，每个只出现一次，次序不限；整份数据至少 100000 个；\n"
    "- 省份写作 浙江 或 浙江省、广西 或 广西壮族自治区，直辖市写作 北京（或 直辖市 北京）；\n"
    "  城市写作 杭州 或 杭州市；名称里不能有制表符、换行等控制字符和“|”，每项最多 96 字节；\n"
    "- 运营商：移动、联通、电信、广电、移动虚拟、联通虚拟、电信虚拟、广电虚拟、未知，\n"
    "  也可写 中国移动 等；\n"
    "- # 开头的行是注释，其中“# data version YYYYMMDD”是数据的版本（没有时按在用数据的\n"
    "  月份算）；以 segment<TAB> 开头的表头行和空行略过；\n"
    "- haoduan segments --long 的 7 列输出（运营商后多一列来源）也可直接导入。\n"
    "haoduan data export 写出的就是这种表。省份和城市大多对不上城市列表的文件不会导入。\n";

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
  if (r.status.ok()) {
    io.err << "haoduan: " << r.summary << '\n';
    describe(r.info, io.out);
    return finishOutput(io);
  }
  if (r.status.kind() == Status::Kind::needsConfirmation) {
    io.err << "haoduan: " << r.status.reason() << "。确定要换用它，请加上 --force 再导入；仍在使用"
           << inUse(r.info) << '\n';
    return kExitFailure;
  }
  io.err << "haoduan: " << r.status.reason() << "；仍在使用" << inUse(r.info) << '\n';
  if (r.status.kind() == Status::Kind::cancelled && io.env.interrupt != nullptr) {
    return io.env.interrupt->exitCode();
  }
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
  io.err << "haoduan: " << r.message() << '\n';
  if (!r.status.ok()) return kExitFailure;
  describe(r.info, io.out);
  return finishOutput(io);
}

// haoduan data [import FILE [--force] | export [FILE] | reset]
class DataCommand final : public Command {
 public:
  void declare(CLI::App& program) override;
  int run(CommandIo& io) override {
    if (*import_) return importData(file_, force_, io);
    if (*export_) return exportData(exportFile_, io);
    if (*reset_) return resetData(io);
    return showData(io);
  }
  // The exported table must import again as it is.
  bool dataOnStdout() const override { return export_->parsed(); }
  bool refusesEmptyValues() const override { return false; }

 private:
  CLI::App* import_ = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* reset_ = nullptr;
  std::string file_, exportFile_;  // exportFile_ "" or "-": standard output
  bool force_ = false;
};

void DataCommand::declare(CLI::App& program) {
  app = addCommand(program, "data",
                   "离线号段数据：查看在用的数据，导入更新的数据，导出，或改回内置的");
  import_ = app->add_subcommand("import", "导入号段数据文件（phone.dat、.zdb 或号段表）");
  import_->add_option("FILE", file_, "数据文件")->required();
  import_->add_flag("--force", force_,
                    "要确认的也导入：比在用的旧、月份在今天之后、有号段的城市少得多");
  import_->footer(kDataTableFormat);
  export_ = app->add_subcommand("export", "把在用的号段数据写成号段表（TSV），改过后可再导入");
  export_->add_option("FILE", exportFile_, "写到这个文件（默认或 - 为标准输出）");
  reset_ = app->add_subcommand("reset", "删除导入的数据，改回内置的号段数据");
  for (CLI::App* sub : {import_, export_, reset_}) sub->get_help_ptr()->group("选项");
  app->footer(
      "不带命令时显示在用的号段数据：月份、内置还是导入的、号段个数、有号段的城市数；\n"
      "导入的数据存在却没有用上时说明原因。\n"
      "导入的文件先经检查（校验和、索引次序、位置、号段范围、个数、地区名称），再存进\n"
      "用户数据文件夹，读回核对无误后才替换在用的数据，之后命令行和窗口都用它；坏的文件、\n"
      "中断的导入都不会改变在用的数据。比在用的旧、月份在今天之后、或有号段的城市少得多的\n"
      "数据要加 --force 才导入。内置数据更新时用较新的一份。号段表的格式见\n"
      "haoduan data import --help。\n"
      "\n" +
      examples({{"haoduan data", "在用的号段数据"},
                {"haoduan data import phone.dat", "导入更新的号段数据"},
                {"haoduan data export 号段.tsv", "导出成号段表，改正后再导入"},
                {"haoduan data import 号段.tsv", "导入改过的号段表"},
                {"haoduan data reset", "改回内置的号段数据"}}) +
      "\n"
      "退出码：0 成功；1 文件有误、要确认（--force）或无法保存（在用的数据不变）；\n"
      "2 用法错误；中断时 130（Ctrl+C）或 143（SIGTERM），在用的数据不变。");
}

}  // namespace

std::unique_ptr<Command> dataCommand() {
  return std::make_unique<DataCommand>();
}

}  // namespace haoduan::cli
