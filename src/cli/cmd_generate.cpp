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
void noteOddMember(const PackedSegments& members, std::ostream& err) {
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string_view m = members[i];
    if (m.size() != 7 ||
        !std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      err << "haoduan: 注意：号码段“" << gbkToUtf8(m)
          << "”不是 7 位数字，按原样放在每个四位尾号前\n";
      return;
    }
  }
}

const std::atomic<bool>* writingStop(const CommandIo& io) {
  return io.env.interrupt ? &io.env.interrupt->stopWriting : nullptr;
}

int writeToStandardOutput(const PackedSegments& members, const std::string& label, int exitWhenDone,
                          const JobOptions& o, CommandIo& io) {
  const int64_t n = static_cast<int64_t>(members.size());
  StreamSink sink(io.out);
  GenerationProgress bar(io.progress);
  io.progress.start(label, "段/秒");
  GenerationReport report = writeNumbers(sink, members, bar, writingStop(io));
  const bool flushed = sink.close() == 0;
  io.progress.finish();
  if (report.failed || !flushed) {
    io.err << "haoduan: 写出失败：写入标准输出时出错，输出不完整。\n";
    return kExitFailure;
  }
  if (report.cancelled) {
    io.err << "haoduan: 已中断：标准输出收到 " << report.written << " / " << n
           << " 个完整的号码段\n";
    return io.env.interrupt->exitCode();
  }
  if (!o.quiet) {
    io.err << "haoduan: 已写出 " << n << " 个号码段（" << n * 10000 << " 个号码）到标准输出\n";
  }
  return exitWhenDone;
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

  PackedSegments members;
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
    h = runCliHarvest(
        s, parseSource(o.source), siteRootOf(o.site), io.progress, io.err,
        [&](Text&& segments) {
          for (const Text& m : splitText(segments, " ")) members.append(m);
        },
        io.env.interrupt ? &io.env.interrupt->stopHarvest : nullptr);
  }
  int exitWhenDone = h.incomplete ? kExitFailure : kExitOk;
  if (h.interrupted) {
    io.err << "haoduan: 已中断获取：只写出中断前获取的 " << members.size()
           << " 个号码段（再按一次 Ctrl+C 停止写出）\n";
    exitWhenDone = io.env.interrupt->exitCode();
    // The stop asked for the harvest; the writing of what was found goes on.
    io.env.interrupt->stopWriting = false;
  }
  // An empty file would look like a result.
  if (members.empty()) {
    io.err << "haoduan: 没有号码段，没有写出文件\n";
    return h.interrupted ? exitWhenDone : kExitFailure;
  }

  const std::string label = "生成 " + s.province + "_" + s.cityPart();
  if (o.output == "-") {
    return writeToStandardOutput(members, label + "（标准输出）", exitWhenDone, o, io);
  }

  // Worth a word only where old numbers really stay in front of the new ones.
  std::error_code ec;
  const bool existed = std::filesystem::is_regular_file(gbkToUtf8(target), ec) &&
                       std::filesystem::file_size(gbkToUtf8(target), ec) > 0;

  io.progress.start(label, "段/秒");
  GenerationProgress bar(io.progress);
  GenerationReport report = writeNumberFile(target, members, bar, writingStop(io));
  io.progress.finish();

  if (report.failed) {
    io.err << "haoduan: " << gbkToUtf8(report.message) << '\n';
    return kExitFailure;
  }
  if (report.cancelled) {
    io.err << "haoduan: 已中断：" << gbkToUtf8(report.fileName) << " 中有本次写出的 "
           << report.written << " / " << report.members
           << " 个完整的号码段，没有写到一半的号码段\n";
    return io.env.interrupt->exitCode();
  }
  if (!o.quiet) {
    io.err << "haoduan: 已写出 " << report.members << " 个号码段（" << report.members * 10000
           << " 个号码）：" << gbkToUtf8(report.fileName)
           << (existed ? "（追加在原有内容之后）" : "") << '\n';
  }
  return exitWhenDone;
}

}  // namespace haoduan::cli
