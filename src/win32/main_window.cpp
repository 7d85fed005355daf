#include "win32/main_window.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "app/default_folder.h"
#include "app/generation_job.h"
#include "app/harvest_job.h"
#include "app/region_lists.h"
#include "app/running_harvests.h"
#include "app/segment_box.h"
#include "app/segment_menu.h"
#include "app/window_program.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/button_keys.h"
#include "win32/short_lines.h"

namespace haoduan::win32 {
namespace {

const wchar_t kClassName[] = L"haoduan.MainWindow";
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// WM_DPICHANGED, which the headers give only for Windows 7 and later targets.
constexpr UINT kDpiChanged = 0x02E0;
// The timer that keeps the title up to date with the harvests' pages.
constexpr UINT_PTR kActivityTimer = 1;
// A control operation sent from a job thread: lParam points at the work.
constexpr UINT kRunOnWindow = WM_APP + 1;
// 组合框1's accepted selection, re-posted so the handler runs after the list closed.
constexpr UINT kProvinceSelected = WM_APP + 2;
// The window was activated while a box or dialog of its own is up (it is
// disabled then): that one gets the keyboard back.
constexpr UINT kPopupTakesKeyboard = WM_APP + 3;

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

// What only Win32 needs of a row of the form table: the window class and the
// styles of its kind (WS_TABSTOP follows the table's tab order).
struct NativeControl {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

NativeControl nativeControl(const FormControl& f) {
  switch (f.kind) {
    case ControlKind::comboBox:
      return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 0};
    case ControlKind::button:
      return {WC_BUTTONW, BS_PUSHBUTTON | BS_CENTER, 0};
    case ControlKind::label:
      return {WC_STATICW, SS_LEFT, 0};
    case ControlKind::editBox:
      // 编辑框1 is one line, read-only; 编辑框2 has several lines and takes Enter.
      return {WC_EDITW,
              f.id == Control::pathEdit
                  ? DWORD{ES_LEFT | ES_AUTOHSCROLL | ES_READONLY}
                  : DWORD{ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL},
              WS_EX_CLIENTEDGE};
    case ControlKind::progressBar:
      return {PROGRESS_CLASSW, 0, WS_EX_STATICEDGE};
  }
  return {WC_STATICW, 0, 0};
}

// A drop-down list is created as tall as its opened list, so that the list
// has room; closed, it shows one line.
constexpr int kComboDropHeight = 160;

// The rectangle a control is created with at 96 dpi: left, top, width, height.
RECT nativeRect(const FormControl& f) {
  const int height = f.kind == ControlKind::comboBox ? kComboDropHeight : f.rect.height;
  return RECT{f.rect.left, f.rect.top, f.rect.width, height};
}

// Functions of newer Windows versions, looked up where they exist.
template <typename F>
F user32Function(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int systemDpi() {
  static const auto getDpiForSystem = user32Function<UINT(WINAPI*)()>("GetDpiForSystem");
  if (getDpiForSystem) return static_cast<int>(getDpiForSystem());
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int windowDpi(HWND hwnd) {
  static const auto getDpiForWindow = user32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(hwnd)) : 0;
  return dpi > 0 ? dpi : systemDpi();
}

// The frame around the client area at a dpi: width and height it adds.
SIZE frameSize(int dpi) {
  static const auto adjustForDpi =
      user32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT r{0, 0, 0, 0};
  if (adjustForDpi) {
    adjustForDpi(&r, kWindowStyle, FALSE, 0, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
  }
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The outer size: the form's at 96 dpi; above it the client area grows with
// the dpi and the frame is the system's for that dpi.
SIZE outerSize(int dpi) {
  if (dpi == 96) return SIZE{kWindowOuterWidth, kWindowOuterHeight};
  const SIZE frame96 = frameSize(96);
  const SIZE frame = frameSize(dpi);
  return SIZE{MulDiv(kWindowOuterWidth - frame96.cx, dpi, 96) + frame.cx,
              MulDiv(kWindowOuterHeight - frame96.cy, dpi, 96) + frame.cy};
}

void registerClass(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window in create()
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // The program's own icon (resource 1); a test program has none.
    wc.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

std::wstring windowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

}  // namespace

MainWindow::MainWindow(SharedState& state) : state_(state) {
  chooser_ = [](HWND owner, const std::wstring& start) { return chooseFolder(owner, start); };
}

// The window of the thread's input hook (one window per thread).
static thread_local MainWindow* hookedWindow = nullptr;

MainWindow::~MainWindow() {
  if (inputHook_) UnhookWindowsHookEx(inputHook_);
  if (hookedWindow == this) hookedWindow = nullptr;
  if (hwnd_) DestroyWindow(hwnd_);
  if (listFont_) DeleteObject(listFont_);
  if (guiFont_) DeleteObject(guiFont_);
}

int MainWindow::scaled(int pixels) const {
  return MulDiv(pixels, dpi_, 96);
}

bool MainWindow::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc,
                           ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  registerClass(instance);

  static const std::wstring title = wide(kWindowTitle);
  dpi_ = systemDpi();
  SIZE size = outerSize(dpi_);
  // Fixed border, system menu and minimize button, no maximize button.
  hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), kWindowStyle,
                          (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
                          (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy, nullptr,
                          nullptr, instance, nullptr);
  if (!hwnd_) return false;
  // A screen of its own dpi (a second monitor) sizes the window anew.
  if (const int dpi = windowDpi(hwnd_); dpi != dpi_) {
    dpi_ = dpi;
    size = outerSize(dpi_);
    SetWindowPos(hwnd_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  windowThread_ = GetCurrentThreadId();
  hookedWindow = this;
  inputHook_ = SetWindowsHookExW(WH_GETMESSAGE, inputHook, nullptr, windowThread_);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc));
  createControls();
  addPathTip();
  // While harvests run the title says which page is being waited for and
  // for how long: a slow site shows as work, not as a hang.
  SetTimer(hwnd_, kActivityTimer, 500, nullptr);
  // The window and its controls exist: fill the lists before it is shown.
  onMainWindowCreated(*this);
  return true;
}

void MainWindow::createControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const FormControl& f : kFormControls) {
    const NativeControl native = nativeControl(f);
    const RECT r = nativeRect(f);
    const std::wstring text = wide(f.text);
    // Clipped by their siblings: 标签1 would otherwise paint over the edge
    // of 编辑框1, which overlaps it from above.
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | native.style | (isTabStop(f.id) ? WS_TABSTOP : 0);
    controls_[controlIndex(f.id)] = CreateWindowExW(
        native.exStyle, native.className, text.c_str(), style, r.left, r.top, r.right, r.bottom,
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + controlIndex(f.id))), instance,
        nullptr);
  }
  layOut();
  // 编辑框2's context menu is the program's own, in Chinese.
  SetWindowSubclass(control(Control::segmentsEdit), segmentsEditProc, 1,
                    reinterpret_cast<DWORD_PTR>(this));
  // No length limit of their own: the window system's maximum.
  SendMessageW(control(Control::pathEdit), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(control(Control::segmentsEdit), EM_SETLIMITTEXT, 0, 0);
  for (Control bar : {Control::outerProgress, Control::innerProgress}) {
    // Unthemed, a progress bar is drawn in blocks, as the classic look has it.
    SetWindowTheme(control(bar), L"", L"");
    SendMessageW(control(bar), PBM_SETRANGE32, 0, 100);
    SendMessageW(control(bar), PBM_SETPOS, 0, 0);
  }
  // The table's stacking order, whatever order Windows puts new children in:
  // from the top row down, each goes to the bottom in turn.
  for (auto f = kFormControls.rbegin(); f != kFormControls.rend(); ++f) {
    SetWindowPos(control(f->id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void MainWindow::addPathTip() {
  // 编辑框1 takes no typing: its tip tells how the folder is changed.
  const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   hwnd_, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tip) return;
  static std::wstring text = wide(kPathEditTip);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(control(Control::pathEdit));
  info.lpszText = text.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  pathTip_ = tip;
}

std::wstring MainWindow::pathTipText() const {
  if (!pathTip_) return {};
  wchar_t text[256] = {};
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(control(Control::pathEdit));
  info.lpszText = text;
  SendMessageW(pathTip_, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
  return text;
}

void MainWindow::rememberChoicesIn(std::unique_ptr<ChoiceStore> store) {
  choices_ = std::move(store);
  if (!choices_) return;
  restoreChoices(*this, *choices_, [](const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(fileSystemPath(utf8ToWide(folder)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  });
}

namespace {

// The window's choices under HKEY_CURRENT_USER\Software\haoduan, as text values.
class RegistryChoiceStore : public ChoiceStore {
 public:
  std::string get(const char* key) override {
    const std::wstring name = utf8ToWide(key);
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS ||
        bytes == 0) {
      return {};
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS) {
      return {};
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    return wideToUtf8(value);
  }
  void set(const char* key, const std::string& utf8) override {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
      return;
    }
    const std::wstring name = utf8ToWide(key);
    const std::wstring value = utf8ToWide(utf8);
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\haoduan";
};

}  // namespace

std::unique_ptr<ChoiceStore> registryChoiceStore() {
  return std::make_unique<RegistryChoiceStore>();
}

void MainWindow::layOut() {
  for (const FormControl& f : kFormControls) {
    const RECT r = nativeRect(f);
    SetWindowPos(control(f.id), nullptr, scaled(r.left), scaled(r.top), scaled(r.right),
                 scaled(r.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  static const std::wstring face = wide(kListFontFace);
  const HFONT oldList = listFont_;
  const HFONT oldGui = guiFont_;
  listFont_ = CreateFontW(scaled(-kListFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  // The stock font is made for the system's dpi; another dpi gets a copy to scale.
  auto guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  guiFont_ = nullptr;
  if (const int system = systemDpi(); dpi_ != system) {
    LOGFONTW lf{};
    if (GetObjectW(guiFont, sizeof lf, &lf)) {
      lf.lfHeight = MulDiv(lf.lfHeight, dpi_, system);
      guiFont_ = CreateFontIndirectW(&lf);
    }
    if (guiFont_) guiFont = guiFont_;
  }
  for (const FormControl& f : kFormControls) {
    SendMessageW(control(f.id), WM_SETFONT,
                 reinterpret_cast<WPARAM>(f.listFont ? listFont_ : guiFont), TRUE);
  }
  if (oldList) DeleteObject(oldList);
  if (oldGui) DeleteObject(oldGui);
  for (Control combo : {Control::provinceCombo, Control::cityCombo}) {
    const HWND c = control(combo);
    const LRESULT height = SendMessageW(c, CB_GETITEMHEIGHT, 0, 0);
    if (height <= 0) continue;
    SendMessageW(c, CB_SETITEMHEIGHT, 0, height + 1);
    // Some implementations change only owner-drawn lists that way; the
    // list box inside takes it in any case.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (SendMessageW(c, CB_GETITEMHEIGHT, 0, 0) != height + 1 && GetComboBoxInfo(c, &info)) {
      SendMessageW(info.hwndList, LB_SETITEMHEIGHT, 0, height + 1);
    }
    fitClosedHeight(c, scaled(formControl(combo).rect.height));
  }
  alignPathLabel();
}

void MainWindow::fitClosedHeight(HWND combo, int height) {
  // The closed list's height follows its font, not its rectangle (whose
  // height is the open list's): set through its field. The border around
  // the field differs between systems, so it is measured, not assumed.
  // What is set is not always what is read back (wine reads back two
  // pixels more), so each step corrects the value set, not the one read.
  LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 3 && field > 0; ++attempt) {
    RECT r;
    GetWindowRect(combo, &r);
    const int now = r.bottom - r.top;
    if (now == height || field + height - now <= 0) return;
    field += height - now;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

void MainWindow::alignPathLabel() {
  // 编辑框1's text line lies a few pixels below its top at any dpi (its
  // border and margin do not grow): at 96 dpi the label's rectangle meets
  // it, at other dpi the label is moved onto it.
  if (dpi_ == 96) return;
  const HWND edit = control(Control::pathEdit);
  const HWND label = control(Control::pathLabel);
  RECT text{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  MapWindowPoints(edit, hwnd_, reinterpret_cast<POINT*>(&text), 2);
  RECT r;
  GetWindowRect(label, &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(label, nullptr, r.left, text.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MainWindow::preTranslate(MSG& message) {
  if (!hwnd_ || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  if (returnPressesFocusedButton(message, hwnd_)) return true;
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_MENU) >= 0) {
    // Ctrl+Tab as well, as Windows' own dialogs take it in a box that keeps Tab.
    moveFocus(GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  // A multi-line edit box under the dialog manager turns Esc into closing
  // its parent: every segment in it would be gone.
  if (message.hwnd == control(Control::segmentsEdit) &&
      (message.message == WM_KEYDOWN || message.message == WM_CHAR) &&
      message.wParam == VK_ESCAPE) {
    return true;
  }
  return IsDialogMessageW(hwnd_, &message);
}

LRESULT CALLBACK MainWindow::inputHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE && hookedWindow) {
    hookedWindow->guardInput(*reinterpret_cast<MSG*>(lParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainWindow::guardInput(MSG& message) {
  const bool key = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
  const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
  if ((!key && !mouse) || !hwnd_ || !message.hwnd || IsWindowEnabled(hwnd_) ||
      (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) {
    return;
  }
  // wine hands a click on a control of a disabled window to the control,
  // which takes the focus: the next Return would go into 编辑框2.
  const HWND popup = ownedPopup();
  if (popup && (key || message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN)) {
    if (GetActiveWindow() != popup) SetActiveWindow(popup);
  }
  const HWND focus = GetFocus();
  if (key && popup && focus && (focus == popup || IsChild(popup, focus))) {
    message.hwnd = focus;  // the key the user meant for the box
    // With the focus nowhere (the window was disabled under it, the box not
    // yet active), a key comes as a system key to the active window; without
    // Alt it is the plain key the box is waiting for.
    const bool alt = (message.lParam & (LPARAM{1} << 29)) != 0;
    if (!alt && message.message == WM_SYSKEYDOWN) message.message = WM_KEYDOWN;
    if (!alt && message.message == WM_SYSKEYUP) message.message = WM_KEYUP;
    if (!alt && message.message == WM_SYSCHAR) message.message = WM_CHAR;
  } else {
    message.message = WM_NULL;
  }
}

HWND MainWindow::ownedPopup() const {
  struct Find {
    HWND owner;
    HWND found;
  } find{hwnd_, nullptr};
  EnumThreadWindows(
      windowThread_,
      [](HWND w, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        if (GetWindow(w, GW_OWNER) != f->owner || !IsWindowVisible(w) || !IsWindowEnabled(w)) {
          return TRUE;
        }
        f->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

void MainWindow::moveFocus(bool forward) {
  constexpr int n = static_cast<int>(kTabOrder.size());
  const HWND focus = GetFocus();
  int at = -1;
  for (int i = 0; i < n; ++i) {
    const HWND c = control(kTabOrder[i]);
    if (focus == c || (focus && IsChild(c, focus))) at = i;
  }
  for (int step = 1; step <= n; ++step) {
    const int i =
        at < 0 ? (forward ? step - 1 : n - step) : ((at + (forward ? step : -step)) % n + n) % n;
    const HWND c = control(kTabOrder[i]);
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    // An open list closes as the focus leaves it.
    if (focus && SendMessageW(focus, CB_GETDROPPEDSTATE, 0, 0)) {
      SendMessageW(focus, CB_SHOWDROPDOWN, FALSE, 0);
    }
    SetFocus(c);
    // The folder line is shown whole, ready to copy; 编辑框2 keeps its caret
    // so that a key typed next replaces nothing.
    if (kTabOrder[i] == Control::pathEdit) SendMessageW(c, EM_SETSEL, 0, -1);
    return;
  }
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) return self->dispatch(message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRunOnWindow:
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    case kProvinceSelected:
      onProvinceSelected(*this);
      return 0;
    case WM_COMMAND: {
      const HWND from = reinterpret_cast<HWND>(lParam);
      const WORD code = HIWORD(wParam);
      if (from == control(Control::provinceCombo) && code == CBN_SELENDOK) {
        PostMessageW(hwnd_, kProvinceSelected, 0, 0);
      } else if (code == BN_CLICKED) {
        if (from == control(Control::fetchButton)) onFetchClicked();
        if (from == control(Control::generateButton)) onGenerateClicked();
        if (from == control(Control::chooseButton)) onChooseFolderClicked();
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // The read-only 编辑框1 stays white like an editable box.
      if (reinterpret_cast<HWND>(lParam) == control(Control::pathEdit)) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else if (!IsWindowEnabled(hwnd_)) {
        // Activated (a click on it, the task bar) while a box or dialog of
        // its own is up: the next key is meant for that one, never for a
        // control here.
        PostMessageW(hwnd_, kPopupTakesKeyboard, 0, 0);
      } else if (!HIWORD(wParam)) {
        // Back where the user left off; 组合框1 at start.
        SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : control(Control::provinceCombo));
      }
      return 0;
    case kPopupTakesKeyboard:
      if (!IsWindowEnabled(hwnd_)) {
        if (const HWND popup = ownedPopup()) SetActiveWindow(popup);
      }
      return 0;
    case WM_SETFOCUS:
      if (IsWindowEnabled(hwnd_)) {
        SetFocus(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : control(Control::provinceCombo));
      }
      return 0;
    case kDpiChanged: {
      // Moved to a screen of another dpi, or the setting changed: the size
      // Windows suggests, and the controls laid out anew.
      dpi_ = HIWORD(wParam);
      const RECT* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layOut();
      return 0;
    }
    case WM_TIMER:
      if (wParam == kActivityTimer) {
        const std::wstring title = gbkToWide(windowTitleWith(state_.harvests.activityText()));
        if (title != windowText(hwnd_)) SetWindowTextW(hwnd_, title.c_str());
        return 0;
      }
      break;
    case WM_CLOSE:
      if (choices_) saveChoices(*this, *choices_);
      // A generation stops at its next block boundary from the moment of the
      // close, not once the window is torn down (which can take seconds: wine
      // waits for the display); the exit sequence after the loop waits for it.
      // A job's box that is up goes with the window (it is owned by it).
      letJobsGo();
      windowClosing(state_);
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      letJobsGo();
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void MainWindow::onWindow(const std::function<void()>& f) {
  if (jobGate_ && GetCurrentThreadId() != windowThread_) jobGate_(JobStep::control);
  sendToWindow(f);
}

void MainWindow::sendToWindow(const std::function<void()>& f) {
  const HWND hwnd = hwnd_;
  if (!hwnd) return;
  if (GetCurrentThreadId() == windowThread_) {
    f();
    return;
  }
  SendMessageW(hwnd, kRunOnWindow, 0, reinterpret_cast<LPARAM>(&f));
}

HWND MainWindow::editOf(EditBox box) const {
  return control(box == EditBox::path ? Control::pathEdit : Control::segmentsEdit);
}

HWND MainWindow::comboOf(ComboBox box) const {
  return control(box == ComboBox::province ? Control::provinceCombo : Control::cityCombo);
}

Text MainWindow::editText(EditBox box) {
  return onWindow(Text(), [&] { return wideToGbk(windowText(editOf(box))); });
}

void MainWindow::setEditText(EditBox box, const Text& text) {
  const std::wstring w = gbkToWide(text);
  onWindow([&] { SetWindowTextW(editOf(box), w.c_str()); });
}

std::string MainWindow::editTextUtf8(EditBox box) {
  return onWindow(std::string(), [&] { return wideToUtf8(windowText(editOf(box))); });
}

void MainWindow::setEditTextUtf8(EditBox box, const std::string& utf8) {
  const std::wstring w = utf8ToWide(utf8);
  onWindow([&] { SetWindowTextW(editOf(box), w.c_str()); });
}

int MainWindow::segmentsOnLastLineOf(const std::wstring& text) {
  const size_t lineFeed = text.rfind(L'\n');
  return segmentsOnLastLine(
      wideToGbk(lineFeed == std::wstring::npos ? text : text.substr(lineFeed + 1)));
}

void MainWindow::appendSegments(const Text& text) {
  onWindow([&] {
    const HWND edit = control(Control::segmentsEdit);
    // The box as it is now, read and appended to in this one step on the
    // window thread, so no key typed in between can glue onto the text. The
    // whole text is read (WM_GETTEXT, a copy of the control's buffer: under
    // a millisecond for a large city): its end gives both the space rule's
    // last character and the segments on the last line.
    const std::wstring box = windowText(edit);
    const int onLine = segmentsOnLastLineOf(box);
    const bool space = appendNeedsSpace(box.empty() ? char16_t{0} : char16_t(box.back()));
    // In short lines, continuing the box's last line (see short_lines.h).
    const std::wstring w = gbkToWide(shortLines(space ? " " + text : text, onLine));
    const int end = static_cast<int>(box.size());
    SendMessageW(edit, EM_SETSEL, end, end);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
  });
}

void MainWindow::comboClear(ComboBox box) {
  onWindow([&] { SendMessageW(comboOf(box), CB_RESETCONTENT, 0, 0); });
}

int MainWindow::comboInsert(ComboBox box, int index, const Text& text) {
  const std::wstring w = gbkToWide(text);
  return onWindow(-1, [&] {
    const HWND combo = comboOf(box);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (!comboInsertAllowed(count, index)) return -1;
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(w.c_str()));
    return at < 0 ? -1 : static_cast<int>(at);
  });
}

int MainWindow::comboCount(ComboBox box) {
  const int count =
      onWindow(0, [&] { return static_cast<int>(SendMessageW(comboOf(box), CB_GETCOUNT, 0, 0)); });
  return std::max(count, 0);
}

Text MainWindow::comboItemText(ComboBox box, int index) {
  return onWindow(Text(), [&] {
    const HWND combo = comboOf(box);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return Text();
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return Text();
    std::wstring w(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(w.data()));
    w.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return wideToGbk(w);
  });
}

int MainWindow::comboSelection(ComboBox box) {
  const int selection = onWindow(
      -1, [&] { return static_cast<int>(SendMessageW(comboOf(box), CB_GETCURSEL, 0, 0)); });
  return selection < 0 ? -1 : selection;
}

void MainWindow::setComboSelection(ComboBox box, int index) {
  onWindow([&] {
    const HWND combo = comboOf(box);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    // CB_SETCURSEL notifies nobody, so code raises no selection event.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(comboSelectionIndex(count, index)), 0);
  });
}

int MainWindow::progressMaximum(ProgressBar bar) {
  return onWindow(0, [&] { return progress_.maximum(bar); });
}

void MainWindow::setProgressMaximum(ProgressBar bar, int value) {
  onWindow([&] {
    progress_.setMaximum(bar, value);
    showBar(bar);
  });
}

int MainWindow::progressPosition(ProgressBar bar) {
  return onWindow(0, [&] { return progress_.position(bar); });
}

void MainWindow::setProgressPosition(ProgressBar bar, int value) {
  onWindow([&] {
    progress_.setPosition(bar, value);
    showBar(bar);
  });
}

void MainWindow::showBar(ProgressBar bar) {
  const HWND b =
      control(bar == ProgressBar::outer ? Control::outerProgress : Control::innerProgress);
  const ProgressModel::Drawn d = progress_.drawn(bar);
  SendMessageW(b, PBM_SETRANGE32, 0, d.top);
  SendMessageW(b, PBM_SETPOS, static_cast<WPARAM>(d.filled), 0);
}

void MainWindow::showMessage(const Text& text) {
  jobBox(text, MB_OK);
}

bool MainWindow::askYesNo(const Text& question) {
  // 否 is the default: a Return typed on into the box does not say yes.
  return jobBox(question, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES;
}

int MainWindow::jobBox(const Text& text, UINT type) {
  // The program is ending: a box would only flash up before it goes.
  if (closing_) return 0;
  const std::wstring w = gbkToWide(text);
  if (GetCurrentThreadId() == windowThread_) return showBox(w, type);
  if (jobGate_) jobGate_(JobStep::message);
  const MessageTurns::Turn turn = state_.messageTurns.wait();
  if (!turn) return 0;
  for (;;) {
    bool later = false;
    int answer = 0;
    sendToWindow([&] {
      // A menu, dialog or box of the window's own is open: the job's box
      // would come up beside it, over a window that is not waiting for it.
      std::unique_lock<std::mutex> lock(modalMutex_);
      if (modalDepth_ > 0) {
        later = true;
        return;
      }
      lock.unlock();
      answer = showBox(w, type);
    });
    if (!later) return answer;
    std::unique_lock<std::mutex> lock(modalMutex_);
    modalEnded_.wait(lock, [&] { return modalDepth_ == 0 || closing_; });
    if (closing_) return 0;
  }
}

int MainWindow::showBox(const std::wstring& text, UINT type) {
  static const std::wstring caption = wide(menu_text::kInfoCaption);
  ModalScope modal(*this);
  // Owned by the window and modal to it (MB_APPLMODAL): the window is
  // disabled until the box is closed; the box stays in front of it.
  return MessageBoxW(hwnd_, text.c_str(), caption.c_str(), type | MB_APPLMODAL);
}

MainWindow::ModalScope::ModalScope(MainWindow& window) : window_(window) {
  std::lock_guard<std::mutex> lock(window_.modalMutex_);
  ++window_.modalDepth_;
}

MainWindow::ModalScope::~ModalScope() {
  std::lock_guard<std::mutex> lock(window_.modalMutex_);
  if (--window_.modalDepth_ == 0) window_.modalEnded_.notify_all();
}

void MainWindow::letJobsGo() {
  closing_ = true;
  state_.messageTurns.close();
  std::lock_guard<std::mutex> lock(modalMutex_);
  modalEnded_.notify_all();
}

// The window outlives every job (it is never destroyed): the jobs hold it without owning it.
std::shared_ptr<Controls> MainWindow::asControls() {
  return std::shared_ptr<Controls>(std::shared_ptr<Controls>(), this);
}

void MainWindow::onFetchClicked() {
  jobs_.startHarvest(asControls());
}

void MainWindow::onGenerateClicked() {
  // The busy guard ends when the writing ends, before the job shows its end
  // message: a click then (the second of a double click after a small city)
  // would write the same city once more. The window counts a generation as
  // running until its job has let go of the controls.
  if (*generationJobs_ > 0) return;
  const std::shared_ptr<std::atomic<int>> jobs = generationJobs_;
  ++*jobs;
  const std::shared_ptr<Controls> controls(static_cast<Controls*>(this),
                                           [jobs](Controls*) { --*jobs; });
  jobs_.startGeneration(controls);
}

void MainWindow::onChooseFolderClicked() {
  // The chooser opens where the files would go now.
  const std::string start = chooserStartFolder(
      editText(EditBox::path), state_.defaultFolder, wideToUtf8(programFolderWide()),
      [](const std::string& folder) {
        const DWORD attributes = GetFileAttributesW(fileSystemPath(utf8ToWide(folder)).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
      });
  std::wstring folder;
  if (chooser_) {
    ModalScope modal(*this);
    folder = chooser_(GetActiveWindow(), utf8ToWide(start));
  }
  if (folder.empty()) return;
  // A drive root comes with its backslash already and so ends in two.
  setEditTextUtf8(EditBox::path, chosenFolderBoxText(wideToUtf8(folder)));
}

namespace {

struct DisabledWindows {
  DWORD process = GetCurrentProcessId();
  std::vector<HWND> windows;
};

BOOL CALLBACK disableOne(HWND hwnd, LPARAM param) {
  auto* d = reinterpret_cast<DisabledWindows*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process == d->process && IsWindowEnabled(hwnd) && IsWindowVisible(hwnd)) {
    d->windows.push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

namespace {

// A folder path without its trailing separators (but a drive root's).
std::wstring withoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

bool samePath(const std::wstring& a, const std::wstring& b) {
  return !a.empty() &&
         _wcsicmp(withoutTrailingSeparator(a).c_str(), withoutTrailingSeparator(b).c_str()) == 0;
}

// The folder above `path` ("C:\\a" for "C:\\a\\b", "C:\\" for "C:\\a"); empty
// above a root.
std::wstring parentFolder(const std::wstring& path) {
  const std::wstring p = withoutTrailingSeparator(path);
  const size_t cut = p.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 == p.size()) return std::wstring();
  if (cut == 2 && p[1] == L':') return p.substr(0, 3);
  // Not above a share's name (\\\\server\\share).
  if (p.compare(0, 2, L"\\\\") == 0 && std::count(p.begin(), p.end(), L'\\') <= 3) {
    return std::wstring();
  }
  return p.substr(0, cut);
}

std::wstring pathOf(LPCITEMIDLIST item) {
  std::wstring path(32768, L'\0');
  if (!item ||
      !SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
    return std::wstring();
  }
  path.resize(wcslen(path.c_str()));
  return path;
}

// One opening of the chooser and where it is to start.
struct ChooserStart {
  const std::wstring* start = nullptr;
  const ChooserHook* hook = nullptr;
  int attempt = 0;
  bool lastAttempt = false;
  bool missed = false;    // it could not select the start folder and was closed unseen
  std::wstring selected;  // what it has selected (BFFM_SELCHANGED)
};

int CALLBACK chooserEvent(HWND dialog, UINT message, LPARAM param, LPARAM data) {
  auto* s = reinterpret_cast<ChooserStart*>(data);
  if (message == BFFM_SELCHANGED) s->selected = pathOf(reinterpret_cast<LPCITEMIDLIST>(param));
  if (message != BFFM_INITIALIZED) return 0;
  if (*s->hook) (*s->hook)(dialog, s->attempt);
  const std::wstring& start = *s->start;
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
  if (samePath(s->selected, start)) return 0;
  // wine's chooser finds a folder by walking its tree, comparing each step's
  // item with the one the tree listed, time stamp included: a folder that
  // changed in between ends the walk, and the chooser then shows whatever
  // item it stopped at (the recycle bin, a sibling folder). A new chooser
  // lists the tree afresh; it is closed before it was ever shown.
  if (!s->lastAttempt) {
    s->missed = true;
    EndDialog(dialog, 0);
    return 0;
  }
  // Still not: the nearest folder on the way there that it can show.
  for (std::wstring up = parentFolder(start); !up.empty(); up = parentFolder(up)) {
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(up.c_str()));
    if (samePath(s->selected, up)) break;
  }
  return 0;
}

}  // namespace

std::wstring chooseFolder(HWND owner, const std::wstring& start, const ChooserHook& hook) {
  const HWND active = GetActiveWindow();
  const HWND foreground = GetForegroundWindow();
  // The chooser is modal for its owner only: the program's other windows
  // are disabled by hand while it is open.
  DisabledWindows disabled;
  EnumWindows(disableOne, reinterpret_cast<LPARAM>(&disabled));
  for (HWND w : disabled.windows) EnableWindow(w, FALSE);

  static const std::wstring prompt = wide("选择保存的文件夹");
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = prompt.c_str();
  // The new style has 新建文件夹 and can be resized.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring result;
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ChooserStart where;
    where.start = &start;
    where.hook = &hook;
    where.attempt = attempt;
    where.lastAttempt = attempt + 1 == kAttempts;
    if (!start.empty()) {
      info.lpfn = chooserEvent;
      info.lParam = reinterpret_cast<LPARAM>(&where);
    }
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    // A virtual folder (no file-system path) gives nothing.
    result = pathOf(item);
    CoTaskMemFree(item);
    if (!where.missed) break;
  }
  if (SUCCEEDED(com)) CoUninitialize();

  for (HWND w : disabled.windows) EnableWindow(w, TRUE);
  if (active && IsWindow(active)) SetActiveWindow(active);
  if (foreground && IsWindow(foreground)) SetForegroundWindow(foreground);
  return result;
}

}  // namespace haoduan::win32
