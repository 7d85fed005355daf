// A small modal window of the program's own, for what a message box cannot
// hold: a line or lines to type (只保留开头为…), a text to read and copy
// (查询号码归属地…), a few buttons (号段数据…). No dialog template: the
// controls are made in code, at the owner's dpi.
//
// Window thread only. The owner is disabled while the dialog is open. Tab
// moves between its parts, Return on a button presses that button, Return
// elsewhere the first one, Esc the last.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace haoduan::win32 {

// The ids of the dialog's box and of its answer box, for a button that
// reads or changes their texts.
inline constexpr int kTextDialogBoxId = 900;
// The id of the dialog's first button; the others follow it.
inline constexpr int kTextDialogFirstButtonId = 1000;
inline constexpr int kTextDialogAnswerId = 901;

struct TextDialogSpec {
  std::wstring title;
  std::wstring label;  // above the box
  std::wstring text;   // the box's text at start
  bool multiLine = false;
  // A box to read: the focus starts on the first button that is not greyed
  // out, not in the text.
  bool readOnly = false;
  // Captions, left to right; the first answers Enter, the last Esc and the
  // close button. An empty list gives 确定 and 取消.
  std::vector<std::wstring> buttons;
  // A second, read-only box under the first that shows answer(text of the
  // first) while the user types; none when empty.
  std::function<std::wstring(const std::wstring&)> answer;
  std::wstring answerLabel;  // above the answer box
  // Buttons that start greyed out (by index).
  std::vector<int> disabledButtons;
  // Called for a button other than the last; true keeps the dialog open
  // (the button did its work in place, for example an import), false closes it.
  std::function<bool(int button, HWND dialog)> onButton;
};

struct TextDialogResult {
  int button = -1;  // the button that closed it; -1 when the window was closed
  std::wstring text;
};

TextDialogResult runTextDialog(HWND owner, const TextDialogSpec& spec, int dpi);

}  // namespace haoduan::win32
