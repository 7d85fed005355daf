// haoduan generate: the number file of a province or city.
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/harvest_run.h"
#include "cli/segment_input.h"
#include "cli/stream_sink.h"
#include "numbers/number_file.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// The bar of a generation: members written of all.
class GenerationProgress : public GenerationObserver {
 public:
  explicit GenerationProgress(ProgressDisplay& progress) : progress_(progress) {}
  void started(int64_t members) override { members_ = members; }
  void stepWritten(int64_t blocksDone) override {
    if (members_ == 0) return;
    const int64_t done = std::min(blocksDone, members_);
    progress_.update(static_cast<double>(done) / members_,
                     "段 " + std::to_string(done) + "/" + std::to_string(members_),
                     static_cast<double>(done));
  }

 private:
  ProgressDisplay& progress_;
  int64_t members_ = 0;
};

// Says so when a member is not the seven digits a segment has.
void noteOddMember(const SegmentList& members, std::ostream& err) {
  const auto odd = std::find_if(members.begin(), members.end(), [](const Text& m) {
    return m.size() != 7 ||
           !std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
  if (odd != members.end()) {
    err << "haoduan: 注意：号码段“" << gbkToUtf8(*odd)
        << "”不是 7 位数字，按原样放在每个四位尾号前\n";
  }
}

int writeToStandardOutput(const SegmentList& members, const std::string& label, bool incomplete,
                          const JobOptions& o, CommandIo& io) {
  const int64_t n = static_cast<int64_t>(members.size());
  StreamSink sink(io.out);
  GenerationProgress bar(io.progress);
  io.progress.start(label, "段/秒");
  GenerationReport report = writeNumbers(sink, members, bar);
  const bool flushed = sink.close() == 0;
  io.progress.finish();
  if (report.failed || !flushed) {
    io.err << "haoduan: 写出失败：写入标准输出时出错，输出不完整。\n";
    return kExitFailure;
  }
  if (!o.quiet) {
    io.err << "haoduan: 已写出 " << n << " 个号码段（" << n * 10000 << " 个号码）到标准输出\n";
  }
  return incomplete ? kExitFailure : kExitOk;
}

}  // namespace

int generateNumbers(const JobOptions& o, CommandIo& io) {
  Selection s = resolveSelection(o.province, o.city);

  // Settle where the numbers go before any long work.
  Text target;
  if (o.output.empty()) {
    std::string f = !o.folder.empty()               ? o.folder
                    : !io.env.defaultFolder.empty() ? io.env.defaultFolder
                                                    : std::filesystem::current_path().string();
    if (f.back() != '/') f += '/';
    target = joinTexts(gbkPath(f, "文件夹"), utf8ToGbk(s.province), "_", utf8ToGbk(s.cityPart()),
                       ".txt");
  } else if (o.output != "-") {
    target = gbkPath(o.output, "输出文件");
  }

  SegmentList members;
  HarvestOutcome h;
  if (!o.segmentsFile.empty()) {
    try {
      members = readSegmentFile(o.segmentsFile, io.in);
    } catch (const std::runtime_error& e) {
      io.err << "haoduan: " << e.what() << '\n';
      return kExitFailure;
    }
    noteOddMember(members, io.err);
  } else {
    h = runCliHarvest(s, parseSource(o.source), siteRootOf(o.site), io.progress, io.err,
                      [&](Text&& segments) {
                        for (Text& m : splitText(segments, " ")) members.push_back(std::move(m));
                      });
  }

  const std::string label = "生成 " + s.province + "_" + s.cityPart();
  if (o.output == "-") {
    return writeToStandardOutput(members, label + "（标准输出）", h.incomplete, o, io);
  }

  // Worth a word only where old numbers really stay in front of the new ones.
  std::error_code ec;
  const bool existed = std::filesystem::is_regular_file(gbkToUtf8(target), ec) &&
                       std::filesystem::file_size(gbkToUtf8(target), ec) > 0;

  io.progress.start(label, "段/秒");
  GenerationProgress bar(io.progress);
  GenerationReport report = writeNumberFile(target, members, bar);
  io.progress.finish();

  if (report.failed) {
    io.err << "haoduan: " << gbkToUtf8(report.message) << '\n';
    return kExitFailure;
  }
  if (!o.quiet) {
    io.err << "haoduan: 已写出 " << report.members << " 个号码段（" << report.members * 10000
           << " 个号码）：" << gbkToUtf8(report.fileName)
           << (existed ? "（追加在原有内容之后）" : "") << '\n';
  }
  return h.incomplete ? kExitFailure : kExitOk;
}

}  // namespace haoduan::cli
