#include "support/memory_controls.h"

#include "app/segment_box.h"

namespace haoduan {

Text MemoryControls::editText(EditBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return edits_[at(box)];
}

void MemoryControls::setEditText(EditBox box, const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  edits_[at(box)] = text;
}

void MemoryControls::appendSegments(const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Text& box = edits_[at(EditBox::segments)];
  if (appendNeedsSpace(box)) box += ' ';
  box += text;
}

void MemoryControls::comboClear(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  combos_[at(box)].clear();
  selections_[at(box)] = -1;
}

int MemoryControls::comboInsert(ComboBox box, int index, const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& items = combos_[at(box)];
  if (!comboInsertAllowed(static_cast<int>(items.size()), index)) return -1;
  items.insert(items.begin() + index, text);
  int& sel = selections_[at(box)];
  sel = comboSelectionAfterInsert(sel, index);
  return index;
}

int MemoryControls::comboCount(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(combos_[at(box)].size());
}

Text MemoryControls::comboItemText(ComboBox box, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto& items = combos_[at(box)];
  if (index < 0 || index >= static_cast<int>(items.size())) return Text();
  return items[static_cast<size_t>(index)];
}

int MemoryControls::comboSelection(ComboBox box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return selections_[at(box)];
}

void MemoryControls::setComboSelection(ComboBox box, int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  selections_[at(box)] = comboSelectionIndex(static_cast<int>(combos_[at(box)].size()), index);
}

int MemoryControls::progressMaximum(ProgressBar bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_.maximum(bar);
}

void MemoryControls::setProgressMaximum(ProgressBar bar, int value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value = progress_.setMaximum(bar, value);
  }
  if (onProgress) onProgress(bar, 'm', value);
}

int MemoryControls::progressPosition(ProgressBar bar) {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_.position(bar);
}

void MemoryControls::setProgressPosition(ProgressBar bar, int value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value = progress_.setPosition(bar, value);
  }
  if (onProgress) onProgress(bar, 'p', value);
}

void MemoryControls::showMessage(const Text& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
}

std::vector<Text> MemoryControls::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<Text> MemoryControls::items(ComboBox box) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return combos_[at(box)];
}

}  // namespace haoduan
