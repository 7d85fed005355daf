#include "app/generation_job.h"

#include <new>

#include "app/segment_box.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// 进度条1 during a job: maximum members/100, one step per 100 members written.
class OuterBar : public GenerationObserver {
 public:
  explicit OuterBar(Controls& controls) : controls_(controls) {}
  void started(int64_t members) override {
    controls_.setProgressMaximum(ProgressBar::outer,
                                 truncateToInt(static_cast<double>(members) / kMembersPerStep));
  }
  void stepWritten(int64_t) override {
    const int position = controls_.progressPosition(ProgressBar::outer);
    controls_.setProgressPosition(ProgressBar::outer, truncateToInt(position + 1.0));
  }

 private:
  Controls& controls_;
};

// The one message of a run: "写出完毕！" first when it finished, then what
// it wrote (or that it wrote no segment), then the tokens it left out.
Text generationMessage(const GenerationReport& report, const BoxSegments& box, bool boxEmpty) {
  static const Text noneEmpty = gbk("没有写出号码段：号码段框是空的。");
  static const Text noneValid = gbk("没有写出号码段：框中没有 7 位的手机号码段。");
  Text message = report.message;
  if (!report.failed() && !report.cancelled) {
    message += "\n";
    if (report.members > 0) {
      message += writtenSummaryText(report);
    } else {
      message += boxEmpty ? noneEmpty : noneValid;
    }
  }
  if (box.others > 0) message += "\n" + box.othersLine("没有写出");
  return message;
}

}  // namespace

GenerationReport runGeneration(Controls& controls, SharedState& state) {
  GenerationReport report;
  Text fileName;
  int64_t members = 0;
  BoxSegments box;
  bool boxEmpty = true;
  try {
    // A new list from the box, swapped in whole: only its segments, so a
    // word, a torn token or a line break never becomes "numbers".
    const Text boxText = controls.editText(EditBox::segments);
    box = readSegmentBox(boxText);
    boxEmpty = box.segments.empty() && box.others == 0;
    state.segmentList.replace(std::move(box.segments));

    Text folder = controls.editText(EditBox::path);
    if (compareTexts(folder, Text()) == 0) {
      // The program's own folder, or where the window found one it may write to.
      folder = joinTexts(state.defaultFolder.empty() ? getRunDirectory() : state.defaultFolder,
                         pathSeparator());
      controls.setEditText(EditBox::path, folder);
    }
    Text province = controls.selectedItemText(ComboBox::province);
    Text city = textLeftOfFirst(controls.selectedItemText(ComboBox::city), ",");
    fileName = joinTexts(numberFileBase(folder, province, city), ".txt");

    // Held until the loop ends: a list swapped in meanwhile does not change this run.
    SegmentListPtr list = state.segmentList.take();
    members = static_cast<int64_t>(list->size());
    OuterBar bar(controls);
    report = writeNumberFile(fileName, *list, bar, &state.stopWriting);
  } catch (const std::bad_alloc&) {
    report = generationStopped(fileName, members, true);
  } catch (...) {
    // A job thread must not die silently with the guard still set.
    report = generationStopped(fileName, members, false);
  }
  state.generationBusy = false;
  report.message = generationMessage(report, box, boxEmpty);
  controls.showMessage(report.message);
  return report;
}

}  // namespace haoduan
