#include "win32/button_keys.h"

namespace haoduan::win32 {

bool returnPressesFocusedButton(const MSG& message, HWND window) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  const HWND focus = GetFocus();
  if (!focus || focus != message.hwnd || !IsChild(window, focus)) return false;
  const LRESULT code = SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return false;
  // Bit 30: the key was already down (auto-repeat).
  if (!(message.lParam & (LPARAM{1} << 30)) && IsWindowEnabled(focus)) {
    // As the button itself tells its parent of a click.
    SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                 reinterpret_cast<LPARAM>(focus));
  }
  return true;
}

}  // namespace haoduan::win32
