#include "numbers/number_file.h"

#include <errno.h>

#include <new>
#include <string>

#include "numbers/segment_facts.h"
#include "text/encoding.h"

namespace haoduan {

namespace {

const Text& doneMessage() {
  static const Text text = gbk("写出完毕！");
  return text;
}

// A stopped job says what it left, never that it finished.
Text stoppedMessage(int64_t written, int64_t members) {
  return joinTexts(gbk("已停止写出：已完整写出 "), std::to_string(written), " / ",
                   std::to_string(members), gbk(" 个号码段，没有写到一半的号码段。"));
}

// What the engine knows when it has to say why it stopped.
struct Outcome {
  Text fileName;
  int64_t members = 0;
  int64_t written = 0;  // blocks wholly in the file
  uint64_t bytes = 0;
  bool cancelled = false;
  bool appended = false;
  WriteStatus status;
};

// Writes the blocks of list into an open sink.
void writeBlocks(OutputSink& sink, SegmentsView list, GenerationObserver& observer,
                 const std::atomic<bool>* cancel, Outcome& out) {
  const int64_t n = static_cast<int64_t>(list.size());
  NumberBlockWriter writer(sink);
  bool ok = true;
  for (int64_t i = 1; i <= n && ok; ++i) {
    if (cancel != nullptr && cancel->load()) {
      // Only whole blocks stay: what is queued is dropped.
      writer.abandon();
      out.cancelled = true;
      break;
    }
    ok = writer.add(list[static_cast<size_t>(i - 1)]);
    if (ok && i % kMembersPerStep == 0) {
      // Progress is told only for blocks that are in the file.
      ok = writer.flush();
      if (ok) observer.stepWritten(i);
    }
  }
  if (ok && !out.cancelled) writer.flush();
  out.written = writer.completeBlocks();
  out.bytes = writer.bytesWritten();
  if (writer.failed() && !out.cancelled) out.status = writer.status();
}

// utf8Name: the name to open, fileName the one the messages show.
void writeFile(const std::string& utf8Name, const Text& fileName, FileOpening how,
               SegmentsView list, GenerationObserver& observer, const std::atomic<bool>* cancel,
               Outcome& out) {
  out.fileName = fileName;
  out.members = static_cast<int64_t>(list.size());
  std::unique_ptr<OutputSink> sink;
  const Status opened = openOutputFileUtf8(utf8Name, how, &sink);
  if (!opened.ok()) {
    out.status.fail(WriteStatus::Stage::open,
                    opened.systemError() != 0 ? opened.systemError() : EIO);
  }
  observer.started(out.members);
  if (!sink) return;
  out.appended = sink->sizeAtOpen() > 0;
  writeBlocks(*sink, list, observer, cancel, out);
  const int closeError = sink->close();
  if (closeError != 0) out.status.fail(WriteStatus::Stage::close, closeError);
}

// Runs one writing step, turning what escapes it into an outcome.
template <typename Step>
void guarded(Outcome& out, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    out.status.fail(WriteStatus::Stage::memory, ENOMEM);
  } catch (...) {
    // A job thread must not die silently with the guard still set.
    out.status.fail(WriteStatus::Stage::write, EIO);
  }
}

Text stoppedMessage(const Outcome& o) {
  return stoppedMessage(o.written, o.members);
}

GenerationReport reportOf(const Outcome& out) {
  GenerationReport report;
  report.fileName = out.fileName;
  report.members = out.members;
  report.written = out.written;
  report.bytes = out.bytes;
  report.cancelled = out.cancelled;
  report.appended = out.appended;
  report.status = out.status;
  report.message = report.failed()    ? writeFailureMessage(out.status, out.fileName, out.written,
                                                            out.members, WriteUnit::segments)
                   : report.cancelled ? stoppedMessage(out)
                                      : doneMessage();
  return report;
}

}  // namespace

GenerationReport writeNumberFile(const Text& fileName, SegmentsView list,
                                 GenerationObserver& observer, const std::atomic<bool>* cancel,
                                 FileOpening how) {
  Outcome out;
  guarded(out, [&] { writeFile(gbkToUtf8(fileName), fileName, how, list, observer, cancel, out); });
  return reportOf(out);
}

GenerationReport writeNumberFileUtf8(const std::string& utf8Name, const Text& shownName,
                                     SegmentsView list, GenerationObserver& observer,
                                     const std::atomic<bool>* cancel, FileOpening how) {
  Outcome out;
  guarded(out, [&] { writeFile(utf8Name, shownName, how, list, observer, cancel, out); });
  return reportOf(out);
}

GenerationReport writeNumbers(OutputSink& sink, SegmentsView list, GenerationObserver& observer,
                              const std::atomic<bool>* cancel) {
  Outcome out;
  out.members = static_cast<int64_t>(list.size());
  guarded(out, [&] {
    observer.started(out.members);
    writeBlocks(sink, list, observer, cancel, out);
  });
  return reportOf(out);
}

Text writtenSummaryText(const GenerationReport& report) {
  static const Text head = gbk("已写出 ");
  static const Text segments = gbk(" 个号码段（");
  static const Text numbers = gbk(" 个号码）：");
  static const Text appended = gbk("（追加在原有内容之后）");
  const auto n = static_cast<double>(report.written);
  return joinTexts(head, numberToText(n), segments, numberToText(n * kNumbersPerSegment), numbers,
                   report.fileName, report.appended ? appended : Text());
}

GenerationReport generationStopped(const Text& fileName, int64_t members, bool outOfMemory) {
  Outcome out;
  out.fileName = fileName;
  out.members = members;
  out.status.fail(outOfMemory ? WriteStatus::Stage::memory : WriteStatus::Stage::write,
                  outOfMemory ? ENOMEM : EIO);
  return reportOf(out);
}

}  // namespace haoduan
