/*
 * Keeps the window's controls in fixed arrays, one slot per box or bar, indexed by the enum value
 * that `at` casts to a position. Edit texts and combo items are stored as given. The combo
 * selection is kept on the same item as items are inserted, and it is clamped into range when set.
 * Progress values are clamped before they are stored, and each write is then passed to
 * `onProgress`. Messages only accumulate.
 */
#include "cli/memory_controls.h"

namespace haoduan::cli {

Text MemoryControls::editText(EditBox box) {
  return edits_[at(box)];
}

void MemoryControls::setEditText(EditBox box, const Text& text) {
  edits_[at(box)] = text;
}

void MemoryControls::appendSegments(const Text& text) {
  edits_[at(EditBox::segments)] += text;
}

void MemoryControls::comboClear(ComboBox box) {
  combos_[at(box)].clear();
  // An emptied combo has no selection, the same state it starts in.
  selections_[at(box)] = -1;
}

int MemoryControls::comboInsert(ComboBox box, int index, const Text& text) {
  auto& items = combos_[at(box)];
  // An index past the end inserts nothing and returns -1; index equal to the size appends.
  if (index < 0 || index > static_cast<int>(items.size())) return -1;
  items.insert(items.begin() + index, text);
  int& sel = selections_[at(box)];
  // Keeps the same item selected: selection 2 with an insert at 1 becomes 3. A selection of -1 is
  // untouched, since index is at least 0 here.
  if (sel >= index) ++sel;
  return index;
}

int MemoryControls::comboCount(ComboBox box) {
  return static_cast<int>(combos_[at(box)].size());
}

Text MemoryControls::comboItemText(ComboBox box, int index) {
  const auto& items = combos_[at(box)];
  if (index < 0 || index >= static_cast<int>(items.size())) return Text();
  return items[static_cast<size_t>(index)];
}

int MemoryControls::comboSelection(ComboBox box) {
  return selections_[at(box)];
}

void MemoryControls::setComboSelection(ComboBox box, int index) {
  const int count = comboCount(box);
  // Clamps into -1..count-1: 5 with three items becomes 2, and an empty combo forces -1.
  if (index > count - 1) index = count - 1;
  if (index < -1) index = -1;
  selections_[at(box)] = index;
}

int MemoryControls::progressMaximum(ProgressBar bar) {
  return maximums_[at(bar)];
}

void MemoryControls::setProgressMaximum(ProgressBar bar, int value) {
  maximums_[at(bar)] = clampProgress(value);
  // The observer sees the value as stored after clamping, not the one passed in.
  if (onProgress) onProgress(bar, 'm', maximums_[at(bar)]);
}

int MemoryControls::progressPosition(ProgressBar bar) {
  return positions_[at(bar)];
}

void MemoryControls::setProgressPosition(ProgressBar bar, int value) {
  positions_[at(bar)] = clampProgress(value);
  if (onProgress) onProgress(bar, 'p', positions_[at(bar)]);
}

void MemoryControls::showMessage(const Text& text) {
  messages_.push_back(text);
}

}  // namespace haoduan::cli
