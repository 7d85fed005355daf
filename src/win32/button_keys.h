// Return on a push button that has the keyboard focus presses it, as Space
// does, in the main window and in the program's own dialogs. Neither is a
// dialog of the system's dialog manager, which would press only the default
// button and so, from another button, start what that one does.
//
// Window thread, from the message loop, before the message is dispatched.
#pragma once

#include <windows.h>

namespace haoduan::win32 {

// True when `message` is Return for a push button inside `window` that has
// the focus: the button was pressed (once per key press, not again while the
// key repeats) and the message is used up.
bool returnPressesFocusedButton(const MSG& message, HWND window);

}  // namespace haoduan::win32
