/*
 * Shows a modal dialog built in code and runs its own message loop until a button, Esc or the
 * close box ends it. runTextDialog creates the window and its controls, stores a Dialog in the
 * window's user data, and loops until finish sets done. dialogProc maps commands to button indexes
 * and lets onButton keep the window open, while followFocus keeps the default-button look on the
 * focused button after each message. The Dialog, the spec copy and the font live only for the
 * call; the window is destroyed there, not in WM_CLOSE.
 */
#include "win32/text_dialog.h"

#include <commctrl.h>

#include <vector>

#include "app/segment_menu.h"
#include "text/wide_text.h"
#include "win32/button_keys.h"

namespace haoduan::win32 {
namespace {

const wchar_t kClassName[] = L"haoduan.TextDialog";
constexpr int kFirstButton = kTextDialogFirstButtonId;
constexpr int kInputId = kTextDialogBoxId;
constexpr int kAnswerId = kTextDialogAnswerId;
constexpr UINT_PTR kAnswerTimer = 1;

// Shared by runTextDialog and dialogProc through GWLP_USERDATA; result stays at button -1 and
// empty text until finish fills it.
struct Dialog {
  const TextDialogSpec* spec = nullptr;
  HWND hwnd = nullptr;
  HWND input = nullptr;
  HWND answer = nullptr;
  std::vector<HWND> buttons;
  HWND focus = nullptr;  // the control that had the focus when last looked at
  HFONT font = nullptr;
  bool done = false;
  TextDialogResult result;
};

std::wstring textOf(HWND hwnd) {
  // One extra wide char for the terminator GetWindowTextW writes; the resize then keeps only the
  // characters actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void finish(Dialog* d, int button) {
  d->result.button = button;
  d->result.text = textOf(d->input);
  d->done = true;
}

LRESULT CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages sent while CreateWindowExW runs, before the pointer is stored, and after it is
  // cleared at teardown, get default handling.
  if (!d) return DefWindowProcW(hwnd, message, wParam, lParam);
  const int buttons = static_cast<int>(d->spec->buttons.size());
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kInputId && HIWORD(wParam) == EN_CHANGE && d->answer) {
        // Looked up once the typing or pasting pauses.
        SetTimer(hwnd, kAnswerTimer, menu_text::kLookupPauseMs, nullptr);
        return 0;
      }
      int button = -1;
      if (id == IDOK) button = 0;
      // IDCANCEL (Esc) maps to the last button; with three buttons, id 1002 maps to button 2.
      if (id == IDCANCEL) button = buttons - 1;
      if (id >= kFirstButton && id < kFirstButton + buttons) button = id - kFirstButton;
      if (button < 0) return 0;
      // IDOK and IDCANCEL reach here even when the mapped button is greyed out, so this check
      // covers them as well.
      if (!IsWindowEnabled(GetDlgItem(hwnd, kFirstButton + button))) return 0;
      // The last button never calls onButton, so it always closes the dialog.
      if (button < buttons - 1 && d->spec->onButton && d->spec->onButton(button, hwnd)) return 0;
      finish(d, button);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kAnswerTimer) {
        // Killed first so the lookup runs once per pause rather than on every tick.
        KillTimer(hwnd, kAnswerTimer);
        SetWindowTextW(d->answer, d->spec->answer(textOf(d->input)).c_str());
      }
      return 0;
    case WM_CLOSE:
      // Only marks the result; runTextDialog's loop sees done and destroys the window.
      finish(d, -1);
      return 0;
    case WM_ACTIVATE:
      // Back on the control that had the focus (after the import's file
      // chooser or a box, say), not on the dialog's own window where keys
      // would go nowhere.
      if (LOWORD(wParam) != WA_INACTIVE && d->focus && IsWindow(d->focus)) {
        SetFocus(d->focus);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The sizes of the dialog's parts, in pixels at 96 dpi.
struct DialogLayout {
  int width = 440;
  int labelHeight, boxHeight, answerLabelHeight, answerHeight;
};

DialogLayout layoutOf(const TextDialogSpec& spec) {
  DialogLayout l;
  // Example: single-line with a label and no answer gives a client height of 12+36+24+12+26+12 =
  // 122, which is 183 pixels at 144 dpi.
  l.boxHeight = spec.multiLine ? (spec.answer ? 130 : 240) : 24;
  l.answerHeight = spec.answer ? 130 : 0;
  l.labelHeight = spec.label.empty() ? 0 : 36;
  l.answerLabelHeight = spec.answer && !spec.answerLabel.empty() ? 20 : 0;
  return l;
}

// The dialog's window, centred on its owner (or the screen).
HWND createDialogWindow(HWND owner, const TextDialogSpec& spec, const DialogLayout& l, int dpi) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Registered once per process; a failed registration shows up as CreateWindowExW returning null.
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = dialogProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  const int clientHeight = 12 + l.labelHeight + l.boxHeight +
                           (spec.answer ? 8 + l.answerLabelHeight + l.answerHeight : 0) + 12 + 26 +
                           12;
  RECT frame{0, 0, MulDiv(l.width, dpi, 96), MulDiv(clientHeight, dpi, 96)};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // Turns the wanted client size into the outer frame size, so the caption and border are added to
  // it.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  RECT ownerRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &ownerRect);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  return CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, spec.title.c_str(), style,
                         (ownerRect.left + ownerRect.right - w) / 2,
                         (ownerRect.top + ownerRect.bottom - h) / 2, w, h, owner, nullptr, instance,
                         nullptr);
}

// The label, the text box, the answer box and the buttons, top to bottom.
void addDialogControls(Dialog& d, const TextDialogSpec& spec, const DialogLayout& l, int dpi) {
  const auto px = [dpi](int v) { return MulDiv(v, dpi, 96); };
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The stock font's height is given for 96 dpi, so it is scaled the same way as positions.
  lf.lfHeight = MulDiv(lf.lfHeight, dpi, 96);
  d.font = CreateFontIndirectW(&lf);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto make = [&](const wchar_t* cls, const std::wstring& text, DWORD s, DWORD ex, int x,
                        int y, int cx, int cy, int id) {
    const HWND c = CreateWindowExW(
        ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | s, px(x), px(y), px(cx), px(cy), d.hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // Every control gets the dialog's font; the font is deleted only after the window and its
    // children are destroyed.
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(d.font), FALSE);
    return c;
  };
  int y = 12;
  if (l.labelHeight) {
    make(WC_STATICW, spec.label, SS_LEFT, 0, 12, y, l.width - 24, l.labelHeight - 4, -1);
    y += l.labelHeight;
  }
  DWORD editStyle = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
  if (spec.multiLine)
    editStyle = WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL;
  if (spec.readOnly) editStyle |= ES_READONLY;
  d.input = make(WC_EDITW, spec.text, editStyle, WS_EX_CLIENTEDGE, 12, y, l.width - 24, l.boxHeight,
                 kInputId);
  // A limit of 0 lifts the edit control's default text limit so long pasted texts fit.
  SendMessageW(d.input, EM_SETLIMITTEXT, 0, 0);
  y += l.boxHeight;
  if (spec.answer) {
    y += 8;
    if (l.answerLabelHeight) {
      make(WC_STATICW, spec.answerLabel, SS_LEFT, 0, 12, y, l.width - 24, l.answerLabelHeight - 4,
           -1);
      y += l.answerLabelHeight;
    }
    d.answer = make(WC_EDITW, spec.answer(spec.text),
                    ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL | WS_TABSTOP,
                    WS_EX_CLIENTEDGE, 12, y, l.width - 24, l.answerHeight, kAnswerId);
    y += l.answerHeight;
  }
  y += 12;
  const int count = static_cast<int>(spec.buttons.size());
  const int buttonWidth = 120;
  // Buttons are right-aligned: two buttons start at 440-12-240-8 = 180.
  int x = l.width - 12 - count * buttonWidth - (count - 1) * 8;
  for (int i = 0; i < count; ++i) {
    const HWND b = make(WC_BUTTONW, spec.buttons[static_cast<size_t>(i)],
                        WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, x, y,
                        buttonWidth, 26, kFirstButton + i);
    d.buttons.push_back(b);
    for (int off : spec.disabledButtons) {
      // Indexes beyond the button list match nothing and are ignored.
      if (off == i) EnableWindow(b, FALSE);
    }
    x += buttonWidth + 8;
  }
}

// Where the focus starts: the first box, or for a box to read the first
// button that can be pressed.
HWND firstFocus(const Dialog& d, const TextDialogSpec& spec) {
  if (spec.readOnly) {
    for (HWND b : d.buttons) {
      if (IsWindowEnabled(b)) return b;
    }
  }
  // Also the fallback when every button is greyed out.
  return d.input;
}

// The button Return presses is drawn as the default one: the focused
// button, else the first.
void followFocus(Dialog& d) {
  const HWND focus = GetFocus();
  // Runs after every message, so it does nothing unless the focus moved to another control of this
  // dialog.
  if (focus == d.focus || !focus || !IsChild(d.hwnd, focus)) return;
  d.focus = focus;
  size_t def = 0;
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    if (d.buttons[i] == focus) def = i;
  }
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    const DWORD style = i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // Low four bits are the button type; BM_SETSTYLE is sent only on a real change, which avoids
    // redrawing on every message.
    if ((GetWindowLongW(d.buttons[i], GWL_STYLE) & 0x0F) != static_cast<LONG>(style)) {
      SendMessageW(d.buttons[i], BM_SETSTYLE, style, TRUE);
    }
  }
}

}  // namespace

TextDialogResult runTextDialog(HWND owner, const TextDialogSpec& given, int dpi) {
  // A copy, so default captions can be added without touching the caller's spec; d.spec points at
  // it for the loop's lifetime.
  TextDialogSpec spec = given;
  if (spec.buttons.empty()) {
    spec.buttons = {utf8ToWide(menu_text::kOk), utf8ToWide(menu_text::kCancel)};
  }
  const DialogLayout layout = layoutOf(spec);
  Dialog d;
  d.spec = &spec;
  d.hwnd = createDialogWindow(owner, spec, layout, dpi);
  // Creation failed: button -1, empty text, owner never disabled.
  if (!d.hwnd) return d.result;
  SetWindowLongPtrW(d.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&d));
  addDialogControls(d, spec, layout, dpi);

  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(d.hwnd, SW_SHOWNORMAL);
  SetFocus(firstFocus(d, spec));
  followFocus(d);
  // Selects the whole starting line so typing replaces it.
  if (!spec.multiLine) SendMessageW(d.input, EM_SETSEL, 0, -1);
  MSG message;
  while (!d.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A message it handles is consumed here and not dispatched again.
    if (returnPressesFocusedButton(message, d.hwnd)) continue;
    // Esc in a multi-line box asks the dialog to close: that is cancel here.
    if (!IsDialogMessageW(d.hwnd, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!d.done) followFocus(d);
  }
  // The loop ended on WM_QUIT without an answer, so the quit is posted again for the outer loop,
  // with the same exit code.
  if (!d.done) PostQuitMessage(static_cast<int>(message.wParam));  // WM_QUIT is the loop's
  if (owner) {
    // The owner is enabled and activated before the dialog is destroyed, so focus returns to it.
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  // Cleared first so messages during destruction do not reach d through dialogProc.
  SetWindowLongPtrW(d.hwnd, GWLP_USERDATA, 0);
  DestroyWindow(d.hwnd);
  DeleteObject(d.font);
  return d.result;
}

}  // namespace haoduan::win32
