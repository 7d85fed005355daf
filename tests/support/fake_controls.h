// An in-memory stand-in for the window, for suites that run jobs and list
// builders without Qt. It follows the same rules as the real controls (combo
// index rules, progress limits) and records every message and every progress
// write. Thread-safe, so several jobs may use one fake at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "app/controls.h"

namespace haoduan::test {

class FakeControls : public Controls {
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

  // Test side.
  std::vector<Text> messages() const;
  // Waits until at least n messages were shown; false on time-out.
  bool waitForMessages(size_t n, int timeoutMs = 30000) const;
  std::vector<Text> items(ComboBox box) const;
  // Every (bar, kind, value) write, in order; kind 'm' maximum, 'p' position.
  struct ProgressWrite {
    ProgressBar bar;
    char kind;
    int value;
  };
  std::vector<ProgressWrite> progressWrites() const;
  // Called (outside the lock) before showMessage records its text; may block
  // to hold the job in its message box.
  std::function<void(const Text&)> onShowMessage;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<EditBox, Text> edits_;
  std::map<ComboBox, std::vector<Text>> combos_;
  std::map<ComboBox, int> selections_{{ComboBox::province, -1}, {ComboBox::city, -1}};
  std::map<ProgressBar, int> maximums_{{ProgressBar::outer, 100}, {ProgressBar::inner, 100}};
  std::map<ProgressBar, int> positions_{{ProgressBar::outer, 0}, {ProgressBar::inner, 0}};
  std::vector<ProgressWrite> progressWrites_;
  std::vector<Text> messages_;
};

}  // namespace haoduan::test
