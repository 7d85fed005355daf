// 编辑框2's context menu in the Win32 window: the edit box's own items in
// Chinese, then the segment filters, the number lookup, the segment data and
// 关于, each calling the menu logic both windows share (app/segment_menu.h).
// clang-format off
#include "win32/main_window.h"  // windows.h, which the next two need
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#include "app/segment_box.h"
#include "app/segment_menu.h"
#include "offline/segment_data.h"
#include "text/encoding.h"
#include "text/wide_text.h"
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

// What importing or resetting the segment data said (UTF-8 from the data's
// owner), as the window shows it.
struct DataChange {
  bool ok = false;
  Text message;
};

DataChange importData(const std::wstring& path) {
  const DataImportResult r = importSegmentData(wideToUtf8(path));
  return {r.ok, utf8ToGbk(r.message)};
}

DataChange resetData() {
  const DataImportResult r = resetSegmentData();
  return {r.ok, utf8ToGbk(r.message)};
}

std::wstring chooseDataFile(HWND owner) {
  std::wstring path(32768, L'\0');
  static const std::wstring filter = wide("号段数据 (*.dat;*.zdb;*.tsv;*.txt)") + L'\0' +
                                     L"*.dat;*.zdb;*.tsv;*.txt" + L'\0' + wide("所有文件 (*.*)") +
                                     L'\0' + L"*.*" + L'\0';
  static const std::wstring title = wide("导入号段数据");
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrTitle = title.c_str();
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
  const bool selected = from != to;
  const bool empty = GetWindowTextLengthW(edit) == 0;
  const auto state = [](bool enabled) { return enabled ? MF_ENABLED : MF_GRAYED; };
  const auto add = [&](HMENU menu, UINT flags, SegmentsMenuItem item, const char* text) {
    AppendMenuW(menu, MF_STRING | flags, static_cast<UINT_PTR>(item), wide(text).c_str());
  };

  const HMENU menu = CreatePopupMenu();
  add(menu, state(SendMessageW(edit, EM_CANUNDO, 0, 0) != 0), SegmentsMenuItem::undo, "撤销(&U)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(menu, state(selected), SegmentsMenuItem::cut, "剪切(&T)");
  add(menu, state(selected), SegmentsMenuItem::copy, "复制(&C)");
  add(menu, state(IsClipboardFormatAvailable(CF_UNICODETEXT) != 0), SegmentsMenuItem::paste,
      "粘贴(&P)");
  add(menu, state(selected), SegmentsMenuItem::remove, "删除(&D)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(menu, state(!empty), SegmentsMenuItem::selectAll, "全选(&A)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);

  // The filters rewrite the box a job may be appending to: not while one runs.
  const UINT filters = state(!jobsRunning() && !empty);
  const HMENU carriers = CreatePopupMenu();
  add(carriers, filters, SegmentsMenuItem::keepMobile, "移动");
  add(carriers, filters, SegmentsMenuItem::keepUnicom, "联通");
  add(carriers, filters, SegmentsMenuItem::keepTelecom, "电信");
  add(carriers, filters, SegmentsMenuItem::keepBroadnet, "广电");
  add(carriers, filters, SegmentsMenuItem::keepVirtual, "虚拟运营商");
  AppendMenuW(menu, MF_POPUP | filters, reinterpret_cast<UINT_PTR>(carriers),
              wide("只保留运营商").c_str());
  add(menu, filters, SegmentsMenuItem::removeDuplicates, "去掉重复的号码段");
  add(menu, filters, SegmentsMenuItem::keepPrefixes, "只保留开头为…");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(menu, MF_ENABLED, SegmentsMenuItem::lookup, "查询号码归属地…");
  add(menu, MF_ENABLED, SegmentsMenuItem::segmentData, "号段数据…");
  add(menu, MF_ENABLED, SegmentsMenuItem::about, "关于");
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
  const int item = static_cast<int>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, hwnd_, nullptr));
  DestroyMenu(menu);
  if (item > 0) runSegmentsMenuItem(static_cast<SegmentsMenuItem>(item));
}

void MainWindow::info(const Text& text) {
  if (infoShower_) {
    infoShower_(text);
  } else {
    showMessage(text);
  }
}

void MainWindow::replaceSegmentsText(const Text& text, const Text& message) {
  // A job started since the menu opened would append to the text replaced here.
  if (jobsRunning()) return;
  const HWND edit = control(Control::segmentsEdit);
  // In short lines, as a harvest's segments are (see short_lines.h).
  const std::wstring w = gbkToWide(shortLines(text));
  // Replacing the whole selection keeps the old text in the box's undo: Ctrl+Z
  // and 撤销 bring it back.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(w.c_str()));
  // The box is the record of the segments: the list follows it, as after a harvest.
  state_.segmentList.replace(readSegmentBox(text).segments);
  info(message);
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
    const std::wstring box = windowTextOf(edit).substr(0, from);
    const size_t lineFeed = box.rfind(L'\n');
    const int onLine = segmentsOnLastLine(
        wideToGbk(lineFeed == std::wstring::npos ? box : box.substr(lineFeed + 1)));
    pasted = gbkToWide(shortLines(text, onLine));
  }
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
}

void MainWindow::runSegmentsMenuItem(SegmentsMenuItem item) {
  const HWND edit = control(Control::segmentsEdit);
  const auto boxText = [&] { return wideToGbk(windowTextOf(edit)); };
  const auto run = [&](const TextDialogSpec& spec) {
    return dialogRunner_ ? dialogRunner_(hwnd_, spec) : runTextDialog(hwnd_, spec, dpi_);
  };
  const auto keep = [&](MenuCarrier which) {
    if (jobsRunning()) return;
    const SegmentBoxEdit e = keepCarrier(boxText(), which);
    replaceSegmentsText(e.text, e.message);
  };
  switch (item) {
    case SegmentsMenuItem::undo:
      SendMessageW(edit, EM_UNDO, 0, 0);
      break;
    case SegmentsMenuItem::cut:
      SendMessageW(edit, WM_CUT, 0, 0);
      break;
    case SegmentsMenuItem::copy:
      SendMessageW(edit, WM_COPY, 0, 0);
      break;
    case SegmentsMenuItem::paste:
      SendMessageW(edit, WM_PASTE, 0, 0);
      break;
    case SegmentsMenuItem::remove:
      SendMessageW(edit, WM_CLEAR, 0, 0);
      break;
    case SegmentsMenuItem::selectAll:
      SendMessageW(edit, EM_SETSEL, 0, -1);
      break;
    case SegmentsMenuItem::keepMobile:
      keep(MenuCarrier::mobile);
      break;
    case SegmentsMenuItem::keepUnicom:
      keep(MenuCarrier::unicom);
      break;
    case SegmentsMenuItem::keepTelecom:
      keep(MenuCarrier::telecom);
      break;
    case SegmentsMenuItem::keepBroadnet:
      keep(MenuCarrier::broadnet);
      break;
    case SegmentsMenuItem::keepVirtual:
      keep(MenuCarrier::virtualOperators);
      break;
    case SegmentsMenuItem::removeDuplicates: {
      if (jobsRunning()) return;
      const SegmentBoxEdit e = removeDuplicateSegments(boxText());
      replaceSegmentsText(e.text, e.message);
      break;
    }
    case SegmentsMenuItem::keepPrefixes: {
      if (jobsRunning()) return;
      TextDialogSpec spec;
      spec.title = wide("只保留开头为");
      spec.label = wide("号码段的开头（3 到 7 位数字，可写几个，用逗号或空格分开）：");
      const TextDialogResult answer = run(spec);
      if (answer.button != 0) return;
      SegmentBoxEdit e;
      Text reason;
      if (!keepPrefixes(boxText(), wideToGbk(answer.text), &e, &reason)) {
        info(reason);
        return;
      }
      replaceSegmentsText(e.text, e.message);
      break;
    }
    case SegmentsMenuItem::lookup: {
      TextDialogSpec spec;
      spec.title = wide("查询号码归属地");
      spec.label = wide("号码，每行一个（可带 +86、空格、横线）；下面是省份、城市和运营商：");
      spec.multiLine = true;
      spec.buttons = {wide("关闭")};
      spec.answer = [](const std::wstring& numbers) {
        return gbkToWide(lookupNumbersText(wideToGbk(numbers)));
      };
      run(spec);
      break;
    }
    case SegmentsMenuItem::segmentData: {
      TextDialogSpec spec;
      spec.title = wide("号段数据");
      spec.text = gbkToWide(segmentDataSummaryText());
      spec.multiLine = true;
      spec.readOnly = true;
      spec.buttons = {wide("导入新的号段数据…"), wide("恢复内置数据"), wide("关闭")};
      if (jobsRunning()) {
        spec.label = wide("任务进行中，结束后才能更换号段数据。");
        spec.disabledButtons = {0, 1};
      }
      spec.onButton = [this](int button, HWND dialog) {
        DataChange change;
        if (button == 0) {
          const std::wstring path = chooseDataFile(dialog);
          if (path.empty()) return true;
          change = importData(path);
        } else {
          change = resetData();
        }
        SetDlgItemTextW(dialog, kTextDialogBoxId, gbkToWide(segmentDataSummaryText()).c_str());
        info(change.message);
        return true;
      };
      run(spec);
      break;
    }
    case SegmentsMenuItem::about: {
      static const std::wstring caption = wide("关于");
      const std::wstring text = gbkToWide(aboutText(state_.defaultFolder));
      if (infoShower_) {
        infoShower_(aboutText(state_.defaultFolder));
      } else {
        MessageBoxW(hwnd_, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
      }
      break;
    }
  }
}

}  // namespace haoduan::win32
