#include "numbers/generation.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>
#include <string>

#include "numbers/number_block_writer.h"
#include "text/encoding.h"

namespace haoduan {

namespace {

// Members handled between two touches of the progress bar.
constexpr int kMembersPerStep = 100;

const Text& doneMessage() {
  static const Text text = gbk("写出完毕！");
  return text;
}

// What the job knows when it has to say why it stopped.
struct Outcome {
  Text fileName;
  int64_t members = 0;
  int64_t written = 0;  // blocks wholly in the file
  enum class Stage { none, open, write, close, memory } stage = Stage::none;
  int error = 0;
  NumberBlockWriter::Tail tail = NumberBlockWriter::Tail::none;
  int tailError = 0;
};

Text failureMessage(const Outcome& o) {
  static const Text openFailed = gbk("写出失败：无法创建或打开文件。");
  static const Text writeFailed = gbk("写出失败：写入文件时出错。");
  static const Text closeFailed = gbk("写出失败：关闭文件时出错，写出的号码可能不完整。");
  static const Text noMemory = gbk("写出失败：内存不足。");
  static const Text fileLabel = gbk("文件：");
  static const Text reasonLabel = gbk("原因：");
  static const Text countBefore = gbk("已完整写出 ");
  static const Text countAfter = gbk(" 个号码段。");
  static const Text tailRemoved = gbk("写到一半的号码段已从文件中删去，文件里只有完整的号码段。");
  static const Text tailLeftBefore = gbk("写到一半的号码段无法删去（");
  static const Text tailLeftAfter = gbk("），文件末尾的号码不完整。");

  Text headline;
  switch (o.stage) {
    case Outcome::Stage::open:
      headline = openFailed;
      break;
    case Outcome::Stage::close:
      headline = closeFailed;
      break;
    case Outcome::Stage::memory:
      headline = noMemory;
      break;
    default:
      headline = writeFailed;
      break;
  }
  Text m = joinTexts(headline, "\n", fileLabel, o.fileName, "\n", reasonLabel,
                     fileErrorReason(o.error), "\n", countBefore, std::to_string(o.written), " / ",
                     std::to_string(o.members), countAfter);
  if (o.tail == NumberBlockWriter::Tail::removed) {
    m += joinTexts("\n", tailRemoved);
  } else if (o.tail == NumberBlockWriter::Tail::left) {
    m += joinTexts("\n", tailLeftBefore, fileErrorReason(o.tailError), tailLeftAfter);
  }
  return m;
}

// Appends the blocks of list to out.fileName.
void writeBlocks(Controls& controls, const SegmentList& list, Outcome& out) {
  // Creates a missing file empty and never truncates one that exists;
  // O_APPEND puts every write at the end, even if others write meanwhile.
  const std::string path = gbkToUtf8(out.fileName);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    out.stage = Outcome::Stage::open;
    out.error = errno;
  }

  const int n = listCount(list);
  out.members = n;
  controls.setProgressMaximum(ProgressBar::outer, truncateToInt(n / 100.0));
  if (fd < 0) return;
  // Closed on every way out; the normal way checks what close says.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};

  NumberBlockWriter writer(fd);
  bool ok = true;
  for (int i = 1; i <= n && ok; ++i) {
    ok = writer.add(list[static_cast<size_t>(i - 1)]);
    if (ok && i % kMembersPerStep == 0) {
      // The bar moves only for blocks that are in the file.
      ok = writer.flush();
      if (ok) {
        int position = controls.progressPosition(ProgressBar::outer);
        controls.setProgressPosition(ProgressBar::outer, truncateToInt(position + 1.0));
      }
    }
  }
  if (ok) writer.flush();
  out.written = writer.completeBlocks();
  if (writer.failed()) {
    out.stage = Outcome::Stage::write;
    out.error = writer.error();
    out.tail = writer.tail();
    out.tailError = writer.tailError();
  }
  closer.fd = -1;
  if (::close(fd) != 0 && out.stage == Outcome::Stage::none) {
    out.stage = Outcome::Stage::close;
    out.error = errno;
  }
}

void generate(Controls& controls, SharedState& state, Outcome& out) {
  // A new list from the box, swapped in whole.
  state.segmentList.replace(splitText(controls.editText(EditBox::segments), " "));

  Text folder = controls.editText(EditBox::path);
  if (compareTexts(folder, Text()) == 0) {
    folder = joinTexts(getRunDirectory(), pathSeparator());
    controls.setEditText(EditBox::path, folder);
  }
  Text province = controls.selectedItemText(ComboBox::province);
  Text city = textLeftOfFirst(controls.selectedItemText(ComboBox::city), ",");
  out.fileName = joinTexts(folder, province, "_", city, ".txt");

  // Held until the loop ends: a list swapped in meanwhile does not change this run.
  SegmentListPtr list = state.segmentList.take();
  writeBlocks(controls, *list, out);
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

GenerationReport reportOf(const Outcome& out) {
  GenerationReport report;
  report.fileName = out.fileName;
  report.members = out.members;
  report.written = out.written;
  report.failed = out.stage != Outcome::Stage::none;
  report.message = report.failed ? failureMessage(out) : doneMessage();
  return report;
}

}  // namespace

GenerationReport runGeneration(Controls& controls, SharedState& state) {
  Outcome out;
  guarded(out, [&] { generate(controls, state, out); });
  state.generationBusy = false;
  GenerationReport report = reportOf(out);
  controls.showMessage(report.message);
  return report;
}

GenerationReport appendNumberFile(Controls& controls, const Text& fileName,
                                  const SegmentList& list) {
  Outcome out;
  out.fileName = fileName;
  guarded(out, [&] { writeBlocks(controls, list, out); });
  return reportOf(out);
}

}  // namespace haoduan
