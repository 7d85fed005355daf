// haoduan data: which segment data is in use; data import FILE takes a newer
// file into the user's data folder; data update [URL] fetches it from the
// web and imports it; data export writes the data in use as a table that
// imports again; data reset goes back to the built-in data.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "cli/command.h"
#include "offline/segment_data.h"
#include "offline/segment_update.h"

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

// Prints three lines for any data (month, built-in or imported, segment and covered-city counts);
// the file, its source and its time follow only for imported data.
void describe(const SegmentDataInfo& info, std::ostream& out) {
  out << "号段数据：" << info.year << " 年 " << info.month << " 月"
      << (info.imported ? "（导入的）" : "（内置）") << '\n'
      << "号段：" << info.segmentCount << " 个\n"
      << "城市：" << info.citiesCovered << " 个有号段\n";
  if (info.imported) out << "文件：" << info.path << '\n';
  if (info.imported && !info.source.url.empty()) {
    // The fetched flag picks the label for data that update downloaded over the one for data taken
    // in from a file; an empty URL leaves the line out.
    out << (info.source.fetched ? "来源：" : "导入自：") << info.source.url << '\n';
  }
  // A time of 0 stands for no known time, and the line is skipped.
  if (info.imported && info.source.time != 0) {
    const std::time_t when = static_cast<std::time_t>(info.source.time);
    // Zero-filled, so if localtime returns null the line still prints, with an empty time. The
    // 16-character format fits in 32 bytes.
    char text[32] = {};
    if (const std::tm* local = std::localtime(&when)) {
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    }
    out << (info.source.fetched ? "更新于：" : "导入于：") << text << '\n';
  }
}

// A stored import that is not in use: why, and what to do about it; what
// the store repaired.
void warnIgnored(const SegmentDataInfo& info, std::ostream& err) {
  // The store's own notice comes first; each of the two warnings appears only when its text is
  // non-empty.
  if (const std::string notice = takeSegmentDataNotice(); !notice.empty()) {
    err << "haoduan: 注意：" << notice << '\n';
  }
  if (info.storedIgnored.empty()) return;
  err << "haoduan: 注意：导入的号段数据没有用上：" << info.storedIgnored
      << "。请重新导入（haoduan data import FILE），或用 haoduan data reset 删除它\n";
}

// Builds the tail of a failure message: whether the data is imported or built-in, then its year
// and month, so the user knows nothing was replaced.
std::string inUse(const SegmentDataInfo& info) {
  return std::string(info.imported ? "导入的 " : "内置的 ") + std::to_string(info.year) + " 年 " +
         std::to_string(info.month) + " 月的号段数据";
}

// The description goes to out and the warnings to err; the exit code comes from finishOutput.
int showData(CommandIo& io) {
  const SegmentDataInfo info = segmentDataInfo();
  describe(info, io.out);
  warnIgnored(info, io.err);
  return finishOutput(io);
}

// Says how an import or update ended; the exit code.
int reportImport(const DataImportResult& r, const char* retry, CommandIo& io) {
  // On success the summary goes to err and the description to out, so standard output holds only
  // the description.
  if (r.status.ok()) {
    io.err << "haoduan: " << r.summary << '\n';
    describe(r.info, io.out);
    return finishOutput(io);
  }
  // The retry verb ("导入" or "更新") lets one message serve both import and update when asking the
  // user to repeat the command with --force.
  if (r.status.kind() == Status::Kind::needsConfirmation) {
    sayFailure(
        io.err, r.status, {},
        "。确定要换用它，请加上 --force 再" + std::string(retry) + "；仍在使用" + inUse(r.info));
    return kExitFailure;
  }
  sayFailure(io.err, r.status, {}, "；仍在使用" + inUse(r.info));
  // A cancellation that follows a signal exits with 128 + the signal (130 for SIGINT). A
  // cancellation with no recorded signal, and any other failure, gives 1.
  if (r.status.kind() == Status::Kind::cancelled && io.env.interrupt != nullptr &&
      io.env.interrupt->signalled()) {
    return io.env.interrupt->exitCode();
  }
  return kExitFailure;
}

// The bar of a download: bytes of the announced size.
void showDownload(ProgressDisplay& progress, std::size_t received, std::size_t expected) {
  // 1 << 20 bytes make one MB. For example, 3145728 of 6291456 bytes gives "3.0/6.0 MB" and a
  // fraction of 0.5.
  const double mb = static_cast<double>(received) / (1 << 20);
  char counts[64];
  if (expected > 0) {
    std::snprintf(counts, sizeof counts, "%.1f/%.1f MB", mb,
                  static_cast<double>(expected) / (1 << 20));
  } else {
    std::snprintf(counts, sizeof counts, "%.1f MB", mb);
  }
  // With an unknown size (expected 0) the fraction stays 0; the bar then shows only the count and
  // the rate taken from mb.
  progress.update(expected > 0 ? static_cast<double>(received) / static_cast<double>(expected) : 0,
                  counts, mb);
}

int importData(const std::string& file, bool force, CommandIo& io) {
  DataImportOptions options;
  options.force = force;
  // Import watches stopWriting, while update watches stopHarvest; ask sets both, so any signal
  // cancels either job.
  if (io.env.interrupt != nullptr) options.cancel = &io.env.interrupt->stopWriting;
  return reportImport(importSegmentData(file, options), "导入", io);
}

int updateData(const std::string& url, bool force, double timeoutSeconds, CommandIo& io) {
  DataUpdateOptions options;
  if (!url.empty()) options.url = url;
  options.force = force;
  // Seconds become milliseconds, so 2.5 gives 2500. With --timeout 5, the min calls below keep the
  // connect and stall limits at 5000 ms or less.
  options.limits.totalTimeoutMs = static_cast<long>(timeoutSeconds * 1000);
  // A shorter whole limit also bounds the connection and the silence.
  options.limits.connectTimeoutMs =
      std::min(options.limits.connectTimeoutMs, options.limits.totalTimeoutMs);
  options.limits.stallTimeoutMs =
      std::min(options.limits.stallTimeoutMs, options.limits.totalTimeoutMs);
  if (io.env.interrupt != nullptr) options.cancel = &io.env.interrupt->stopHarvest;
  // The bar starts before the download and is finished before the report, so the result lines do
  // not mix with it. The callback holds io by reference and must not be used after this call.
  io.progress.start("下载号段数据", "MB/秒");
  options.progress = [&io](std::size_t received, std::size_t expected) {
    showDownload(io.progress, received, expected);
  };
  const DataImportResult r = updateSegmentData(options);
  io.progress.finish();
  return reportImport(r, "更新", io);
}

int exportData(const std::string& file, CommandIo& io) {
  const std::string table = exportSegmentData();
  // An empty name or "-" sends the table to standard output, like the dataOnStdout case.
  if (file.empty() || file == "-") {
    io.out << table;
    return finishOutput(io);
  }
  // The path is built from a u8string so that a UTF-8 name keeps its characters on Windows.
  const std::filesystem::path path(std::u8string(file.begin(), file.end()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(table.data(), static_cast<std::streamsize>(table.size()));
  out.close();
  // The check comes after close so that a failed flush is caught as well; a failed open also
  // leaves the stream failed.
  if (!out) {
    io.err << "haoduan: 无法写入“" << shortenedForMessage(file)
           << "”（文件夹不存在、没有权限或磁盘满了）\n";
    return kExitFailure;
  }
  // Nothing went to out, so the exit code is given directly and finishOutput is not called.
  io.err << "haoduan: 已把 " << segmentDataLabel() << "写入“" << file << "”（"
         << segmentDataInfo().segmentCount << " 个号段）\n";
  return kExitOk;
}

// The message is reported on err whether or not the reset worked; the description follows only on
// success.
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
  // The subcommands are tested in a fixed order (import, update, export, reset); when none was
  // given, the data in use is shown.
  int run(CommandIo& io) override {
    if (*import_) return importData(file_, force_, io);
    if (*update_) {
      // The negated form also rejects NaN, which fails both comparisons; the valid range is above
      // 0 and at most 86400.
      if (!(timeoutSeconds_ > 0 && timeoutSeconds_ <= 86400)) {
        throw UsageError("--timeout 要在 0 到 86400 秒之间");
      }
      return updateData(url_, updateForce_, timeoutSeconds_, io);
    }
    if (*export_) return exportData(exportFile_, io);
    if (*reset_) return resetData(io);
    return showData(io);
  }
  // The exported table must import again as it is.
  bool dataOnStdout() const override { return export_->parsed(); }
  // No option of data refuses an empty value: an empty URL keeps the default address, and an empty
  // export FILE means standard output.
  bool refusesEmptyValue(const CLI::Option&) const override { return false; }
  std::string missingArgument() const override { return "缺少要导入的数据文件"; }
  // Only update's -q sets this, which suppresses the download bar.
  bool quiet() const override { return quiet_; }

 private:
  CLI::App* import_ = nullptr;
  CLI::App* update_ = nullptr;
  CLI::App* export_ = nullptr;
  CLI::App* reset_ = nullptr;
  std::string file_, exportFile_;  // exportFile_ "" or "-": standard output
  bool force_ = false;
  std::string url_;
  bool updateForce_ = false;
  bool quiet_ = false;
  double timeoutSeconds_ = 60;
};

// Stores the subcommand pointers that run tests afterwards, and binds each option to the field
// that run passes on.
void DataCommand::declare(CLI::App& program) {
  app = addCommand(program, "data",
                   "离线号段数据：查看在用的数据，导入更新的数据，导出，或改回内置的");
  import_ = app->add_subcommand("import", "导入号段数据文件（phone.dat、.zdb 或号段表）");
  import_->add_option("FILE", file_, "数据文件")->required();
  import_->add_flag("--force", force_,
                    "要确认的也导入：比在用的旧、月份在今天之后、有号段的城市少得多");
  import_->footer(kDataTableFormat);
  update_ = app->add_subcommand("update", "从网上下载最新的号段数据（phone.dat）并导入");
  update_->add_option(
      "URL", url_,
      std::string("从这个地址下载（https:// 或 http://；默认 ") + kSegmentDataUrl + "）");
  update_->add_flag("--force", updateForce_, "比在用的旧等要确认的数据也导入");
  update_->add_flag("-q,--quiet", quiet_, "不显示下载进度");
  update_->add_option("--timeout", timeoutSeconds_, "下载最多等待的秒数，超过算作失败（默认 60）");
  update_->footer(
      "经程序自己的网络部分下载（跟随有限次重定向，最大 64 MB），再做与 data import 完全相同的\n"
      "检查后换用。下载的地址、ETag、Last-Modified 和时间随数据保存；再次更新同一地址时\n"
      "服务器回答没有改动（304）就说“已是最新”，什么也不变。没有网络、404、收到网页、\n"
      "下载不完整、文件过大、重定向过多、太慢或 Ctrl+C 中断时，在用的数据都不变，\n"
      "说明原因并以非 0 退出。");
  export_ = app->add_subcommand("export", "把在用的号段数据写成号段表（TSV），改过后可再导入");
  export_->add_option("FILE", exportFile_, "写到这个文件（默认或 - 为标准输出）");
  reset_ = app->add_subcommand("reset", "删除导入的数据，改回内置的号段数据");
  // Each subcommand's help flag is listed under the same group heading as its options.
  for (CLI::App* sub : {import_, update_, export_, reset_}) sub->get_help_ptr()->group("选项");
  app->footer(
      "不带命令时显示在用的号段数据：月份、内置还是导入的、号段个数、有号段的城市数、\n"
      "来源和更新（导入）的时间；导入的数据存在却没有用上时说明原因。\n"
      "导入的文件先经检查（校验和、索引次序、位置、号段范围、个数、地区名称），再存进\n"
      "用户数据文件夹，读回核对无误后才替换在用的数据，之后命令行和窗口都用它；坏的文件、\n"
      "中断的导入都不会改变在用的数据。比在用的旧、月份在今天之后、或有号段的城市少得多的\n"
      "数据要加 --force 才导入。内置数据更新时用较新的一份。号段表的格式见\n"
      "haoduan data import --help。\n"
      "\n" +
      examples({{"haoduan data", "在用的号段数据"},
                {"haoduan data update", "从网上更新号段数据"},
                {"haoduan data import phone.dat", "导入更新的号段数据"},
                {"haoduan data export 号段.tsv", "导出成号段表，改正后再导入"},
                {"haoduan data import 号段.tsv", "导入改过的号段表"},
                {"haoduan data reset", "改回内置的号段数据"}}) +
      "\n"
      "退出码：0 成功（含“已是最新”）；1 文件有误、下载失败、要确认（--force）或无法保存\n"
      "（在用的数据不变）；\n"
      "2 用法错误；中断时 130（Ctrl+C）或 143（SIGTERM），在用的数据不变。");
}

}  // namespace

// A fresh command each call; declare must run before run, since run dereferences the subcommand
// pointers that declare sets.
std::unique_ptr<Command> dataCommand() {
  return std::make_unique<DataCommand>();
}

}  // namespace haoduan::cli
