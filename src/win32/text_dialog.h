// A small modal window of the program's own, for what a message box cannot
// hold: a line or lines to type (只保留开头为…), a text to read and copy
// (查询号码归属地…), a few buttons (号段数据…). No dialog template: the
// controls are made in code, at the owner's dpi.
//
// Window thread only. The owner is disabled while the dialog is open; the
// program's other windows (message boxes of jobs) stay usable.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace haoduan::win32 {

// The id of the dialog's (first) box, for a button that changes its text.
inline constexpr int kTextDialogBoxId = 900;
// The id of the dialog's first button; the others follow it.
inline constexpr int kTextDialogFirstButtonId = 1000;

struct TextDialogSpec {
  std::wstring title;
  std::wstring label;  // above the box
  std::wstring text;   // the box's text at start
  bool multiLine = false;
  bool readOnly = false;
  // Captions, left to right; the first answers Enter, the last Esc and the
  // close button. An empty list gives 确定 and 取消.
  std::vector<std::wstring> buttons;
  // A second, read-only box under the first that shows answer(text of the
  // first) while the user types; none when empty.
  std::function<std::wstring(const std::wstring&)> answer;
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
