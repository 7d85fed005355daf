#include "app/generation_job.h"

#include <new>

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

}  // namespace

GenerationReport runGeneration(Controls& controls, SharedState& state) {
  GenerationReport report;
  Text fileName;
  int64_t members = 0;
  try {
    // A new list from the box, swapped in whole.
    state.segmentList.replace(splitText(controls.editText(EditBox::segments), " "));

    Text folder = controls.editText(EditBox::path);
    if (compareTexts(folder, Text()) == 0) {
      // The program's own folder, or where the window found one it may write to.
      folder = joinTexts(state.defaultFolder.empty() ? getRunDirectory() : state.defaultFolder,
                         pathSeparator());
      controls.setEditText(EditBox::path, folder);
    }
    Text province = controls.selectedItemText(ComboBox::province);
    Text city = textLeftOfFirst(controls.selectedItemText(ComboBox::city), ",");
    fileName = joinTexts(folder, province, "_", city, ".txt");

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
  controls.showMessage(report.message);
  return report;
}

}  // namespace haoduan
