#include "support/fake_controls.h"

#include <chrono>

namespace haoduan::test {

Text FakeControls::editText(EditBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return edits_[box];
}

void FakeControls::setEditText(EditBox box, const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  edits_[box] = text;
}

void FakeControls::appendSegments(const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  edits_[EditBox::segments] += text;
}

void FakeControls::comboClear(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  combos_[box].clear();
  selections_[box] = -1;
}

int FakeControls::comboInsert(ComboBox box, int index, const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& items = combos_[box];
  if (index < 0 || index > static_cast<int>(items.size())) return -1;
  items.insert(items.begin() + index, text);
  int& sel = selections_[box];
  if (sel >= index) ++sel;
  return index;
}

int FakeControls::comboCount(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(combos_[box].size());
}

Text FakeControls::comboItemText(ComboBox box, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& items = combos_[box];
  if (index < 0 || index >= static_cast<int>(items.size())) return Text();
  return items[static_cast<size_t>(index)];
}

int FakeControls::comboSelection(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return selections_[box];
}

void FakeControls::setComboSelection(ComboBox box, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = static_cast<int>(combos_[box].size());
  if (index > count - 1) index = count - 1;
  if (index < -1) index = -1;
  selections_[box] = index;
}

int FakeControls::progressMaximum(ProgressBar bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  return maximums_[bar];
}

void FakeControls::setProgressMaximum(ProgressBar bar, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  maximums_[bar] = clampProgress(value);
  progressWrites_.push_back({bar, 'm', maximums_[bar]});
}

int FakeControls::progressPosition(ProgressBar bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  return positions_[bar];
}

void FakeControls::setProgressPosition(ProgressBar bar, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  positions_[bar] = clampProgress(value);
  progressWrites_.push_back({bar, 'p', positions_[bar]});
}

void FakeControls::showMessage(const Text& text) {
  if (onShowMessage) onShowMessage(text);
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
  changed_.notify_all();
}

std::vector<Text> FakeControls::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool FakeControls::waitForMessages(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return messages_.size() >= n; });
}

std::vector<Text> FakeControls::items(ComboBox box) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = combos_.find(box);
  return it == combos_.end() ? std::vector<Text>() : it->second;
}

std::vector<FakeControls::ProgressWrite> FakeControls::progressWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progressWrites_;
}

}  // namespace haoduan::test
