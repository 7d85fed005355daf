// The seam between the jobs and the window.
//
// Jobs (runHarvest, runGeneration) and the list builders (onMainWindowCreated,
// onProvinceSelected) use the window only through this interface. Both windows
// implement it by carrying every call out on their window thread
// (gui/qt_controls.h, win32/main_window.h); tests use the in-memory controls
// (tests/support/memory_controls.h, fake_controls.h).
//
// Naming: the controls keep their form names in comments; identifiers use
// romanised aliases (编辑框1 = EditBox::path, 编辑框2 = EditBox::segments,
// 组合框1 = ComboBox::province, 组合框3 = ComboBox::city, 进度条1 =
// ProgressBar::outer, 进度条2 = ProgressBar::inner).
//
// Every operation may be called from any thread. It has taken effect when it
// returns, and the operations of one caller take effect in call order.
#pragma once

#include <string>

#include "text/text.h"

namespace haoduan {

enum class EditBox { path, segments };    // 编辑框1, 编辑框2
enum class ComboBox { province, city };   // 组合框1, 组合框3
enum class ProgressBar { outer, inner };  // 进度条1, 进度条2

// The controls' rules. Both windows check inserts and selections with them;
// the selection that moves on an insert is the toolkits' own behaviour, which
// the tests' in-memory controls copy from comboSelectionAfterInsert.

// Progress values written to a bar are first limited to this range.
inline constexpr int kProgressLimit = 32767;
inline int clampProgress(int v) {
  return v < 0 ? 0 : (v > kProgressLimit ? kProgressLimit : v);
}
// An item may go in at 0..count; elsewhere the insert is refused (-1).
inline bool comboInsertAllowed(int count, int index) {
  return index >= 0 && index <= count;
}
// The index a selection request lands on: above count-1 it is lowered to
// count-1, below -1 it becomes -1 (nothing selected).
inline int comboSelectionIndex(int count, int index) {
  if (index > count - 1) index = count - 1;
  return index < -1 ? -1 : index;
}
// The selection after an item went in at `inserted`: a selected item stays selected.
inline int comboSelectionAfterInsert(int selection, int inserted) {
  return selection >= inserted && selection >= 0 ? selection + 1 : selection;
}

class Controls {
 public:
  virtual ~Controls() = default;

  // Edit boxes: the whole text, GBK.
  virtual Text editText(EditBox box) = 0;
  virtual void setEditText(EditBox box, const Text& text) = 0;
  // The same in UTF-8, for a folder whose name GBK cannot spell (C:\출력):
  // the windows hold Unicode text, and files are named from it in full.
  virtual std::string editTextUtf8(EditBox box);
  virtual void setEditTextUtf8(EditBox box, const std::string& utf8);
  // 编辑框2: caret to the end, scrolled into view, text inserted there, in
  // one step (a reader sees the box before or after, never between). When
  // the box's text does not end in white space, one space goes first
  // (appendNeedsSpace, app/segment_box.h), so the text never glues onto a
  // token already there.
  virtual void appendSegments(const Text& text) = 0;

  // Combo boxes.
  virtual void comboClear(ComboBox box) = 0;
  // Index of the new item, or -1 for a negative index or one beyond the count.
  virtual int comboInsert(ComboBox box, int index, const Text& text) = 0;
  virtual int comboCount(ComboBox box) = 0;
  // Empty text for an index outside 0..count-1.
  virtual Text comboItemText(ComboBox box, int index) = 0;
  // -1 when nothing is selected.
  virtual int comboSelection(ComboBox box) = 0;
  // Above count-1 is lowered to count-1, below -1 becomes -1; -1 selects nothing.
  // Raises no selection event.
  virtual void setComboSelection(ComboBox box, int index) = 0;

  // Progress bars: writes are limited to 0..32767; the position reads back the
  // last value written even above the maximum.
  virtual int progressMaximum(ProgressBar bar) = 0;
  virtual void setProgressMaximum(ProgressBar bar, int value) = 0;
  virtual int progressPosition(ProgressBar bar) = 0;
  virtual void setProgressPosition(ProgressBar bar, int value) = 0;

  // Caption "信息：", the text, one OK button, no icon. Blocks only the caller
  // until the box is closed; the window stays usable.
  virtual void showMessage(const Text& text) = 0;
  // A question with 是 and 否 (否 the default), shown as showMessage shows a
  // message; true for 是. A window that cannot ask answers 否.
  virtual bool askYesNo(const Text& /*question*/) { return false; }

  // Convenience: the text of the selected item (empty when none is selected).
  Text selectedItemText(ComboBox box) { return comboItemText(box, comboSelection(box)); }
};

}  // namespace haoduan
