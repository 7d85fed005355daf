#include "win32/main_window.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "app/generation_job.h"
#include "app/harvest_job.h"
#include "app/region_lists.h"
#include "harvest/harvest_engine.h"
#include "text/encoding.h"
#include "text/wide_text.h"

namespace haoduan::win32 {
namespace {

const wchar_t kClassName[] = L"haoduan.MainWindow";
constexpr int kOuterWidth = 594;
constexpr int kOuterHeight = 484;
// A control operation sent from a job thread: lParam points at the work.
constexpr UINT kRunOnWindow = WM_APP + 1;
// 组合框1's accepted selection, re-posted so the handler runs after the list closed.
constexpr UINT kProvinceSelected = WM_APP + 2;

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

struct ControlSpec {
  Control id;
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
  RECT rect;  // left, top, width, height
  const char* text;
};

// Creation order is free; the stacking order is set afterwards.
const ControlSpec kSpecs[] = {
    {Control::provinceCombo,
     WC_COMBOBOXW,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
     0,
     {8, 8, 144, 160},
     ""},
    {Control::cityCombo,
     WC_COMBOBOXW,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
     0,
     {152, 8, 216, 160},
     ""},
    {Control::fetchButton,
     WC_BUTTONW,
     BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP,
     0,
     {376, 8, 104, 25},
     "获取号码段"},
    {Control::generateButton,
     WC_BUTTONW,
     BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP,
     0,
     {504, 8, 64, 25},
     "生成"},
    {Control::pathLabel, WC_STATICW, SS_LEFT, 0, {8, 56, 64, 24}, "保存路径"},
    {Control::pathEdit,
     WC_EDITW,
     ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP,
     WS_EX_CLIENTEDGE,
     {64, 55, 424, 25},
     ""},
    {Control::chooseButton,
     WC_BUTTONW,
     BS_PUSHBUTTON | BS_CENTER | WS_TABSTOP,
     0,
     {504, 55, 64, 25},
     "选择"},
    {Control::segmentsEdit,
     WC_EDITW,
     ES_LEFT | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
     WS_EX_CLIENTEDGE,
     {2, 96, 583, 304},
     ""},
    {Control::outerProgress, PROGRESS_CLASSW, 0, WS_EX_STATICEDGE, {6, 408, 576, 16}, ""},
    {Control::innerProgress, PROGRESS_CLASSW, 0, WS_EX_STATICEDGE, {6, 432, 576, 16}, ""},
};

// Top to bottom.
const Control kStacking[] = {Control::innerProgress, Control::outerProgress,  Control::cityCombo,
                             Control::segmentsEdit,  Control::chooseButton,   Control::pathEdit,
                             Control::pathLabel,     Control::generateButton, Control::fetchButton,
                             Control::provinceCombo};

void registerClass(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window in create()
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));      // IDI_APPLICATION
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

MainWindow::MainWindow(SharedState& state) : state_(state), siteRoot_(siteRootUrl()) {
  chooser_ = chooseFolder;
}

MainWindow::~MainWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (listFont_) DeleteObject(listFont_);
}

bool MainWindow::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  registerClass(instance);

  static const std::wstring title = wide("墨舟全国手机号生成器  本软件免费使用");
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2;
  // Fixed border, system menu and minimize button, no maximize button.
  hwnd_ =
      CreateWindowExW(0, kClassName, title.c_str(),
                      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                      left, top, kOuterWidth, kOuterHeight, nullptr, nullptr, instance, nullptr);
  if (!hwnd_) return false;
  windowThread_ = GetCurrentThreadId();
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc));
  createControls();
  // The window and its controls exist: fill the lists before it is shown.
  onMainWindowCreated(*this);
  return true;
}

void MainWindow::createControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  static const std::wstring face = wide("微软雅黑");
  listFont_ =
      CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  for (const ControlSpec& spec : kSpecs) {
    const std::wstring text = wide(spec.text);
    const HWND child = CreateWindowExW(
        spec.exStyle, spec.className, text.c_str(), WS_CHILD | WS_VISIBLE | spec.style,
        spec.rect.left, spec.rect.top, spec.rect.right, spec.rect.bottom, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + static_cast<int>(spec.id))), instance,
        nullptr);
    controls_[static_cast<int>(spec.id)] = child;
    const bool listFont = spec.id == Control::provinceCombo || spec.id == Control::cityCombo ||
                          spec.id == Control::segmentsEdit;
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(listFont ? listFont_ : guiFont),
                 FALSE);
  }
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
  }
  // No length limit of their own: the window system's maximum.
  SendMessageW(control(Control::pathEdit), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(control(Control::segmentsEdit), EM_SETLIMITTEXT, 0, 0);
  for (Control bar : {Control::outerProgress, Control::innerProgress}) {
    // Unthemed, a progress bar is drawn in blocks, as the classic look has it.
    SetWindowTheme(control(bar), L"", L"");
    SendMessageW(control(bar), PBM_SETRANGE32, 0, 100);
    SendMessageW(control(bar), PBM_SETPOS, 0, 0);
  }
  // Each goes to the bottom in turn, so the list ends up top to bottom.
  for (Control c : kStacking) {
    SetWindowPos(control(c), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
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
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void MainWindow::onWindow(const std::function<void()>& f) {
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
  Text text;
  onWindow([&] { text = wideToGbk(windowText(editOf(box))); });
  return text;
}

void MainWindow::setEditText(EditBox box, const Text& text) {
  const std::wstring w = gbkToWide(text);
  onWindow([&] { SetWindowTextW(editOf(box), w.c_str()); });
}

void MainWindow::appendSegments(const Text& text) {
  const std::wstring w = gbkToWide(text);
  onWindow([&] {
    const HWND edit = control(Control::segmentsEdit);
    const int end = GetWindowTextLengthW(edit);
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
  int result = -1;
  onWindow([&] {
    const HWND combo = comboOf(box);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (!comboInsertAllowed(count, index)) return;
    const LRESULT at = SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(w.c_str()));
    result = at < 0 ? -1 : static_cast<int>(at);
  });
  return result;
}

int MainWindow::comboCount(ComboBox box) {
  int count = 0;
  onWindow([&] { count = static_cast<int>(SendMessageW(comboOf(box), CB_GETCOUNT, 0, 0)); });
  return std::max(count, 0);
}

Text MainWindow::comboItemText(ComboBox box, int index) {
  Text text;
  onWindow([&] {
    const HWND combo = comboOf(box);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return;
    std::wstring w(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(w.data()));
    w.resize(got > 0 ? static_cast<size_t>(got) : 0);
    text = wideToGbk(w);
  });
  return text;
}

int MainWindow::comboSelection(ComboBox box) {
  int selection = -1;
  onWindow([&] { selection = static_cast<int>(SendMessageW(comboOf(box), CB_GETCURSEL, 0, 0)); });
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
  int value = 0;
  onWindow([&] { value = maximums_[barIndex(bar)]; });
  return value;
}

void MainWindow::setProgressMaximum(ProgressBar bar, int value) {
  onWindow([&] {
    maximums_[barIndex(bar)] = clampProgress(value);
    showBar(bar);
  });
}

int MainWindow::progressPosition(ProgressBar bar) {
  int value = 0;
  onWindow([&] { value = positions_[barIndex(bar)]; });
  return value;
}

void MainWindow::setProgressPosition(ProgressBar bar, int value) {
  onWindow([&] {
    positions_[barIndex(bar)] = clampProgress(value);
    showBar(bar);
  });
}

void MainWindow::showBar(ProgressBar bar) {
  const HWND b =
      control(bar == ProgressBar::outer ? Control::outerProgress : Control::innerProgress);
  const int maximum = maximums_[barIndex(bar)];
  SendMessageW(b, PBM_SETRANGE32, 0, maximum);
  SendMessageW(b, PBM_SETPOS, static_cast<WPARAM>(std::min(positions_[barIndex(bar)], maximum)), 0);
}

void MainWindow::showMessage(const Text& text) {
  static const std::wstring caption = wide("信息：");
  const std::wstring w = gbkToWide(text);
  MessageBoxW(nullptr, w.c_str(), caption.c_str(), MB_OK | MB_TASKMODAL);
}

void MainWindow::onFetchClicked() {
  // Every click starts one more job; nothing waits for it.
  MainWindow* self = this;
  SharedState* state = &state_;
  const Text root = siteRoot_;
  const OfflineSource* offline = &builtInOfflineSource();
  try {
    std::thread([self, state, root, offline] {
      runHarvest(*self, *state, root, offline);
    }).detach();
  } catch (const std::system_error&) {
    // No thread, no job: nothing happens, as after any click that starts nothing.
  }
}

void MainWindow::onGenerateClicked() {
  if (!state_.tryBeginGeneration()) return;
  MainWindow* self = this;
  SharedState* state = &state_;
  try {
    std::thread([self, state] { runGeneration(*self, *state); }).detach();
  } catch (const std::system_error&) {
    state_.generationBusy = false;  // so the next click can try again
  }
}

void MainWindow::onChooseFolderClicked() {
  const std::wstring folder = chooser_ ? chooser_(GetActiveWindow()) : std::wstring();
  if (folder.empty()) return;
  // The jobs work with GBK texts: a path GBK cannot spell would name a folder
  // that does not exist, and every file written there would be lost.
  const Text path = wideToGbk(folder);
  if (gbkToWide(path) != folder) {
    static const Text warning = gbk("所选文件夹的路径含有无法处理的字符，请选择其他文件夹。");
    showMessage(warning);
    return;
  }
  // A drive root comes with its backslash already and so ends in two.
  setEditText(EditBox::path, joinTexts(path, "\\"));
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

std::wstring chooseFolder(HWND owner) {
  const HWND active = GetActiveWindow();
  const HWND foreground = GetForegroundWindow();
  // The chooser is modal for its owner only: the program's other windows
  // (message boxes of jobs) are disabled by hand while it is open.
  DisabledWindows disabled;
  EnumWindows(disableOne, reinterpret_cast<LPARAM>(&disabled));
  for (HWND w : disabled.windows) EnableWindow(w, FALSE);

  static const std::wstring prompt = wide("选择保存的文件夹");
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring result;
  if (LPITEMIDLIST item = SHBrowseForFolderW(&info)) {
    std::wstring path(32768, L'\0');
    // A virtual folder (no file-system path) gives nothing.
    if (SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
      path.resize(wcslen(path.c_str()));
      result = path;
    }
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(com)) CoUninitialize();

  for (HWND w : disabled.windows) EnableWindow(w, TRUE);
  if (active && IsWindow(active)) SetActiveWindow(active);
  if (foreground && IsWindow(foreground)) SetForegroundWindow(foreground);
  return result;
}

}  // namespace haoduan::win32
