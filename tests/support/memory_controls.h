// The window's controls held in memory, for tests: the list builders and the
// adapters run against it exactly as they run against the window.
//
// It keeps the same rules as the real controls (app/controls.h): the combo-box
// index rules and the progress limits (writes limited to 0..32767, the position reading back
// the last value written). Every operation locks, so several jobs may share
// one instance; onProgress and onMessage are called outside the lock.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "app/controls.h"
#include "app/progress_model.h"

namespace haoduan {

class MemoryControls : public Controls {
 public:
  Text editText(EditBox box) override;
  void setEditText(EditBox box, const Text& text) override;
  void appendSegments(const Text& text) override;
  void comboClear(ComboBox box) override;
  int comboInsert(ComboBox box, int index, const Text& text) override;
  int comboCount(ComboBox box) override;
  Text comboItemText(ComboBox box, int index) override;
  int comboSelection(ComboBox box) override;
  void setComboSelection(ComboBox box, int index) override;
  int progressMaximum(ProgressBar bar) override;
  void setProgressMaximum(ProgressBar bar, int value) override;
  int progressPosition(ProgressBar bar) override;
  void setProgressPosition(ProgressBar bar, int value) override;
  // Records the text and returns at once (no one is there to close a box).
  void showMessage(const Text& text) override;

  // Called after every progress write with the bar, 'm' (maximum) or 'p'
  // (position) and the value as stored. Set before the controls are shared.
  std::function<void(ProgressBar, char, int)> onProgress;

  // Every message shown, in order.
  std::vector<Text> messages() const;
  // The items of a combo box, in order.
  std::vector<Text> items(ComboBox box) const;

 private:
  static size_t at(EditBox b) { return static_cast<size_t>(b); }
  static size_t at(ComboBox b) { return static_cast<size_t>(b); }

  mutable std::mutex mutex_;
  std::array<Text, 2> edits_;
  std::array<std::vector<Text>, 2> combos_;
  std::array<int, 2> selections_{-1, -1};
  ProgressModel progress_;
  std::vector<Text> messages_;
};

}  // namespace haoduan
