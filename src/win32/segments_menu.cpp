// 编辑框2's context menu in the Win32 window: the edit box's own items in
// Chinese, then the segment filters, the number lookup, the segment data and
// 关于, each calling the menu logic both windows share (app/segment_menu.h).
// clang-format off
#include "win32/main_window.h"  // windows.h, which the next two need
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#include <cstring>

#include "app/data_update_job.h"
#include "app/segment_menu.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/default_folder.h"
#include "win32/short_lines.h"

namespace haoduan::win32 {
namespace {

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

std::wstring windowTextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The text as CF_UNICODETEXT, replacing what the clipboard held.
void putOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* to = GlobalLock(memory)) {
      memcpy(to, text.c_str(), bytes);
      GlobalUnlock(memory);
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// An address as typed, without the spaces and line breaks around it.
std::string trimmedUtf8(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return std::string();
  return wideToUtf8(text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1));
}

std::wstring chooseDataFile(HWND owner) {
  std::wstring path(32768, L'\0');
  static const std::wstring filter = [] {
    std::wstring patterns;
    for (const char* p : kDataFilePatterns) patterns += (patterns.empty() ? L"" : L";") + wide(p);
    return wide(menu_text::kDataFiles) + L" (" + patterns + L")" + L'\0' + patterns + L'\0' +
           wide(menu_text::kAllFiles) + L" (*.*)" + L'\0' + L"*.*" + L'\0';
  }();
  static const std::wstring title = wide(menu_text::kImportChooserTitle);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrTitle = title.c_str();
  const std::wstring start = downloadsFolder();
  if (!start.empty()) ofn.lpstrInitialDir = start.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) return std::wstring();
  path.resize(wcslen(path.c_str()));
  return path;
}

}  // namespace

LRESULT CALLBACK MainWindow::segmentsEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR self) {
  if (message == WM_CONTEXTMENU) {
    reinterpret_cast<MainWindow*>(self)->showSegmentsMenu(lParam);
    return 0;
  }
  // Ctrl+V reaches the control as WM_PASTE too.
  if (message == WM_PASTE && (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) == 0) {
    reinterpret_cast<MainWindow*>(self)->pasteSegments();
    return 0;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

HMENU MainWindow::buildSegmentsMenu() {
  const HWND edit = control(Control::segmentsEdit);
  DWORD from = 0, to = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  MenuContext context;
  context.writable = (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) == 0;
  context.hasSelection = from != to;
  context.canUndo = SendMessageW(edit, EM_CANUNDO, 0, 0) != 0;
  context.canPaste = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
  context.boxEmpty = GetWindowTextLengthW(edit) == 0;
  context.jobsRunning = jobsRunning();
  context.harvestRunning = jobs_.harvestRunning();
  context.generationRunning = jobs_.generationRunning();
  context.dataUpdateRunning = jobs_.dataUpdateRunning();

  // A label with its access letter, as Windows menus show it: "撤销(&U)".
  const auto label = [](const MenuEntry& e) {
    std::wstring text = wide(e.label);
    if (e.accessKey) text += std::wstring(L"(&") + wchar_t(e.accessKey) + L")";
    return text;
  };
  const HMENU menu = CreatePopupMenu();
  HMENU into = menu;
  const MenuEntry* submenu = nullptr;
  for (const MenuEntry& e : segmentsMenuEntries(context)) {
    const UINT state = e.enabled ? MF_ENABLED : MF_GRAYED;
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuEntry::Kind::submenu:
        submenu = &e;
        into = CreatePopupMenu();
        break;
      case MenuEntry::Kind::submenuEnd:
        AppendMenuW(menu, MF_POPUP | (submenu->enabled ? MF_ENABLED : MF_GRAYED),
                    reinterpret_cast<UINT_PTR>(into), label(*submenu).c_str());
        into = menu;
        break;
      case MenuEntry::Kind::item:
        AppendMenuW(into, MF_STRING | state, static_cast<UINT_PTR>(e.action) + 1, label(e).c_str());
        break;
    }
  }
  return menu;
}

void MainWindow::showSegmentsMenu(LPARAM screenPoint) {
  const HWND edit = control(Control::segmentsEdit);
  SetFocus(edit);
  POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
  if (screenPoint == -1) {
    // From the keyboard (Shift+F10, the menu key): at the caret.
    GetCaretPos(&at);
    ClientToScreen(edit, &at);
  }
  const HMENU menu = buildSegmentsMenu();
  int item = 0;
  {
    ModalScope modal(*this);
    item = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                           at.x, at.y, 0, hwnd_, nullptr));
  }
  DestroyMenu(menu);
  if (item > 0) runSegmentsMenuItem(static_cast<MenuAction>(item - 1));
}

void MainWindow::showInfo(const Text& text) {
  if (infoShower_) {
    infoShower_(text);
  } else {
    showMessage(text);
  }
}

void MainWindow::replaceSegmentBox(const Text& text) {
  const HWND edit = control(Control::segmentsEdit);
  // In short lines, as a harvest's segments are (see short_lines.h).
  const std::wstring w = gbkToWide(shortLines(text));
  // Replacing the whole selection keeps the old text in the box's undo: Ctrl+Z
  // and 撤销 bring it back.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(w.c_str()));
}

void MainWindow::pasteSegments() {
  std::wstring pasted;
  if (!OpenClipboard(hwnd_)) return;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      pasted.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (pasted.empty()) return;
  const HWND edit = control(Control::segmentsEdit);
  // A list copied from elsewhere (a spreadsheet row, another window's box)
  // comes as one long paragraph: in short lines, continuing the caret's line.
  // Text that GBK cannot spell goes in as it is, unchanged.
  const Text text = wideToGbk(pasted);
  if (gbkToWide(text) == pasted) {
    DWORD from = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), 0);
    pasted = gbkToWide(shortLines(text, segmentsOnLastLineOf(windowTextOf(edit).substr(0, from))));
  }
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
}

TextDialogResult MainWindow::runDialog(const TextDialogSpec& spec) {
  ModalScope modal(*this);
  return dialogRunner_ ? dialogRunner_(hwnd_, spec) : runTextDialog(hwnd_, spec, dpi_);
}

Text MainWindow::segmentBoxText() {
  return wideToGbk(windowTextOf(control(Control::segmentsEdit)));
}

void MainWindow::runSegmentsMenuItem(MenuAction action) {
  runMenuAction(action, *this, jobs_);
}

void MainWindow::editBox(MenuAction action) {
  const HWND edit = control(Control::segmentsEdit);
  switch (action) {
    case MenuAction::undo:
      SendMessageW(edit, EM_UNDO, 0, 0);
      break;
    case MenuAction::cut:
      SendMessageW(edit, WM_CUT, 0, 0);
      break;
    case MenuAction::copy:
      SendMessageW(edit, WM_COPY, 0, 0);
      break;
    case MenuAction::paste:
      SendMessageW(edit, WM_PASTE, 0, 0);
      break;
    case MenuAction::remove:
      SendMessageW(edit, WM_CLEAR, 0, 0);
      break;
    case MenuAction::selectAll:
      SendMessageW(edit, EM_SETSEL, 0, -1);
      break;
    default:
      break;
  }
}

void MainWindow::showLookup() {
  TextDialogSpec spec;
  spec.title = wide(menu_text::kLookupTitle);
  spec.label = wide(menu_text::kLookupInput);
  spec.multiLine = true;
  spec.answerLabel = wide(menu_text::kLookupResult);
  spec.buttons = {wide(menu_text::kCopyResult), wide(menu_text::kClose)};
  spec.answer = [](const std::wstring& numbers) {
    return gbkToWide(lookupNumbersText(wideToGbk(numbers)));
  };
  spec.onButton = [answer = spec.answer](int, HWND dialog) {
    // The answer to what the box holds now, also when the pause after
    // the last key has not yet passed.
    const std::wstring result = answer(windowTextOf(GetDlgItem(dialog, kTextDialogBoxId)));
    SetDlgItemTextW(dialog, kTextDialogAnswerId, result.c_str());
    putOnClipboard(dialog, result);
    return true;
  };
  runDialog(spec);
}

bool MainWindow::askPrefixes(const Text& label, Text* typed) {
  TextDialogSpec spec;
  spec.title = wide(menu_text::kPrefixTitle);
  spec.label = gbkToWide(label);
  spec.text = gbkToWide(*typed);
  const TextDialogResult answer = runDialog(spec);
  if (answer.button != 0) return false;
  *typed = wideToGbk(answer.text);
  return true;
}

void MainWindow::showSegmentData() {
  TextDialogSpec spec;
  spec.title = wide(menu_text::kDataTitle);
  spec.text = gbkToWide(segmentDataSummaryText());
  spec.multiLine = true;
  spec.readOnly = true;
  // The buttons, by index.
  enum { importButton, updateButton, resetButton };
  spec.buttons = {wide(menu_text::kImport), wide(menu_text::kUpdate), wide(menu_text::kReset),
                  wide(menu_text::kClose)};
  const bool changesAllowed = !jobsRunning();
  if (!changesAllowed) {
    spec.label = wide(menu_text::kDataBusy);
    spec.disabledButtons = {importButton, updateButton, resetButton};
  } else if (!resetDataAllowed()) {
    spec.disabledButtons = {resetButton};  // nothing imported to go back from
  }
  std::string updateUrl;
  spec.onButton = [this, changesAllowed, &updateUrl](int button, HWND dialog) {
    DataChange change;
    if (button == updateButton) {
      TextDialogSpec ask;
      ask.title = wide(menu_text::kUpdateTitle);
      ask.label = wide(menu_text::kUpdateLabel);
      ask.text = utf8ToWide(defaultDataUpdateUrl());
      ask.buttons = {wide(menu_text::kUpdateStart), wide(menu_text::kCancel)};
      const TextDialogResult answer =
          dialogRunner_ ? dialogRunner_(dialog, ask) : runTextDialog(dialog, ask, dpi_);
      updateUrl = answer.button == 0 ? trimmedUtf8(answer.text) : std::string();
      // The download takes a while: it runs as a job of the window, with
      // its progress in the bar and 停止更新号段数据 in the menu.
      return updateUrl.empty();
    }
    if (button == importButton) {
      const std::wstring path = chooseDataFile(dialog);
      if (path.empty()) return true;
      change = importDataAsking(wideToUtf8(path), [dialog](const Text& question) {
        static const std::wstring caption = wide(menu_text::kConfirmTitle);
        return MessageBoxW(dialog, gbkToWide(question).c_str(), caption.c_str(),
                           MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDOK;
      });
      if (change.message.empty()) return true;
    } else {
      // Deleting the user's import is not undone by a click: ask first.
      static const std::wstring caption = wide(menu_text::kConfirmTitle);
      static const std::wstring question = wide(menu_text::kResetQuestion);
      if (MessageBoxW(dialog, question.c_str(), caption.c_str(),
                      MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDOK) {
        return true;
      }
      change = resetDataFromMenu();
    }
    SetDlgItemTextW(dialog, kTextDialogBoxId, gbkToWide(segmentDataSummaryText()).c_str());
    EnableWindow(GetDlgItem(dialog, kTextDialogFirstButtonId + resetButton),
                 changesAllowed && resetDataAllowed());
    showInfo(change.message);
    return true;
  };
  runDialog(spec);
  if (!updateUrl.empty()) jobs_.startDataUpdate(asControls(), updateUrl);
}

void MainWindow::showAbout() {
  static const std::wstring caption = wide(menu_text::kAboutTitle);
  // The zip carries NOTICE.txt beside the programs.
  const Text text = aboutText(state_.defaultFolder, joinTexts(getRunDirectory(), "\\NOTICE.txt"));
  if (infoShower_) {
    infoShower_(text);
  } else {
    ModalScope modal(*this);
    MessageBoxW(hwnd_, gbkToWide(text).c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
  }
}

}  // namespace haoduan::win32
