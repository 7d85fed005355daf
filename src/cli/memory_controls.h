// The window's controls held in memory, for the command line: the jobs and
// list builders run against it exactly as they run against the window, and
// the command reads back what they left (编辑框2, the file name, the message).
//
// Progress writes are passed to an observer so the command can draw its own
// bar. One thread only: the command runs every job on its own thread, in turn.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "app/controls.h"

namespace haoduan::cli {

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
  void showMessage(const Text& text) override;

  // Called after every progress write with the bar, 'm' (maximum) or 'p'
  // (position) and the value as stored.
  std::function<void(ProgressBar, char, int)> onProgress;
  // Every message shown, in order.
  const std::vector<Text>& messages() const { return messages_; }

 private:
  static size_t at(EditBox b) { return static_cast<size_t>(b); }
  static size_t at(ComboBox b) { return static_cast<size_t>(b); }
  static size_t at(ProgressBar b) { return static_cast<size_t>(b); }

  std::array<Text, 2> edits_;
  std::array<std::vector<Text>, 2> combos_;
  std::array<int, 2> selections_{-1, -1};
  std::array<int, 2> maximums_{100, 100};
  std::array<int, 2> positions_{0, 0};
  std::vector<Text> messages_;
};

}  // namespace haoduan::cli
