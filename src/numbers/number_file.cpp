#include "numbers/number_file.h"

#include <errno.h>

#include <new>
#include <string>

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
  enum class Stage { none, open, write, close, memory } stage = Stage::none;
  int error = 0;
  NumberBlockWriter::Tail tail = NumberBlockWriter::Tail::none;
  int tailError = 0;
};

Text failureMessage(const Outcome& o) {
  WriteFailure f;
  f.stage = o.stage == Outcome::Stage::open     ? WriteFailure::Stage::open
            : o.stage == Outcome::Stage::close  ? WriteFailure::Stage::close
            : o.stage == Outcome::Stage::memory ? WriteFailure::Stage::memory
                                                : WriteFailure::Stage::write;
  f.fileName = o.fileName;
  f.error = o.error;
  f.written = o.written;
  f.planned = o.members;
  f.tail = o.tail;
  f.tailError = o.tailError;
  return writeFailureMessage(f);
}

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
  if (writer.failed() && !out.cancelled) {
    out.stage = Outcome::Stage::write;
    out.error = writer.error();
    out.tail = writer.tail();
    out.tailError = writer.tailError();
  }
}

void writeFile(const Text& fileName, SegmentsView list, GenerationObserver& observer,
               const std::atomic<bool>* cancel, Outcome& out) {
  out.fileName = fileName;
  out.members = static_cast<int64_t>(list.size());
  int openError = 0;
  std::unique_ptr<OutputSink> sink = openAppendFile(fileName, &openError);
  if (!sink) {
    out.stage = Outcome::Stage::open;
    out.error = openError;
  }
  observer.started(out.members);
  if (!sink) return;
  writeBlocks(*sink, list, observer, cancel, out);
  const int closeError = sink->close();
  if (closeError != 0 && out.stage == Outcome::Stage::none) {
    out.stage = Outcome::Stage::close;
    out.error = closeError;
  }
}

// Runs one writing step, turning what escapes it into an outcome.
template <typename Step>
void guarded(Outcome& out, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    out.stage = Outcome::Stage::memory;
    out.error = ENOMEM;
  } catch (...) {
    // A job thread must not die silently with the guard still set.
    if (out.stage == Outcome::Stage::none) out.stage = Outcome::Stage::write;
    if (out.error == 0) out.error = EIO;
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
  report.failed = out.stage != Outcome::Stage::none;
  report.error = out.error;
  report.message = report.failed      ? failureMessage(out)
                   : report.cancelled ? stoppedMessage(out)
                                      : doneMessage();
  return report;
}

}  // namespace

GenerationReport writeNumberFile(const Text& fileName, SegmentsView list,
                                 GenerationObserver& observer, const std::atomic<bool>* cancel) {
  Outcome out;
  guarded(out, [&] { writeFile(fileName, list, observer, cancel, out); });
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

Text writeFailureMessage(const WriteFailure& f) {
  static const Text openFailed = gbk("写出失败：无法创建或打开文件。");
  static const Text writeFailed = gbk("写出失败：写入文件时出错。");
  static const Text closeFailed = gbk("写出失败：关闭文件时出错，写出的号码可能不完整。");
  static const Text noMemory = gbk("写出失败：内存不足。");
  static const Text fileLabel = gbk("文件：");
  static const Text reasonLabel = gbk("原因：");
  static const Text countBefore = gbk("已完整写出 ");
  static const Text segments = gbk("号码段");
  static const Text numbers = gbk("号码");
  static const Text countAfterBefore = gbk(" 个");
  static const Text period = gbk("。");
  static const Text tailRemovedBefore = gbk("写到一半的");
  static const Text tailRemovedMiddle = gbk("已从文件中删去，文件里只有完整的");
  static const Text tailLeftBefore = gbk("写到一半的");
  static const Text tailLeftMiddle = gbk("无法删去（");
  static const Text tailLeftSegments = gbk("），文件末尾的号码不完整。");
  static const Text tailLeftNumbers = gbk("），文件末尾有一个不完整的号码。");

  const Text& unit = f.perNumber ? numbers : segments;
  const Text* headline = &writeFailed;
  switch (f.stage) {
    case WriteFailure::Stage::open:
      headline = &openFailed;
      break;
    case WriteFailure::Stage::close:
      headline = &closeFailed;
      break;
    case WriteFailure::Stage::memory:
      headline = &noMemory;
      break;
    case WriteFailure::Stage::write:
      break;
  }
  Text m = joinTexts(*headline, "\n", fileLabel, f.fileName, "\n", reasonLabel,
                     fileErrorReason(f.error), "\n", countBefore, std::to_string(f.written), " / ",
                     std::to_string(f.planned), countAfterBefore, unit, period);
  if (f.tail == NumberBlockWriter::Tail::removed) {
    m += joinTexts("\n", tailRemovedBefore, unit, tailRemovedMiddle, unit, period);
  } else if (f.tail == NumberBlockWriter::Tail::left) {
    m += joinTexts("\n", tailLeftBefore, unit, tailLeftMiddle, fileErrorReason(f.tailError),
                   f.perNumber ? tailLeftNumbers : tailLeftSegments);
  }
  return m;
}

GenerationReport generationStopped(const Text& fileName, int64_t members, bool outOfMemory) {
  Outcome out;
  out.fileName = fileName;
  out.members = members;
  out.stage = outOfMemory ? Outcome::Stage::memory : Outcome::Stage::write;
  out.error = outOfMemory ? ENOMEM : EIO;
  return reportOf(out);
}

}  // namespace haoduan
