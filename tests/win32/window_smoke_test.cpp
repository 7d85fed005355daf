// The native window, shown on a real (virtual) screen: title, size and
// place, the ten controls at their rectangles in their stacking order, the
// fonts, the lists after start-up, and whole runs of 获取号码段 against the
// fixture site and of 生成 into a temporary folder.
//
// The test thread is the window thread; while it waits it pumps messages,
// so job threads' control operations (sent messages) go through, and it
// answers every message box a job shows.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "support/fixture_site.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/main_window.h"

namespace haoduan {
namespace {

using win32::Control;
using win32::MainWindow;

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

std::wstring textOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Box {
  HWND hwnd;
  std::wstring caption;
  std::wstring text;
};

BOOL CALLBACK collectBox(HWND hwnd, LPARAM param) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  // A message box is a dialog (#32770) whose text sits in the static 0xFFFF.
  if (process == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
    auto* boxes = reinterpret_cast<std::vector<Box>*>(param);
    boxes->push_back({hwnd, textOf(hwnd), textOf(GetDlgItem(hwnd, 0xFFFF))});
  }
  return TRUE;
}

class WindowSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(state_);
    ASSERT_TRUE(window_->create());
    ShowWindow(window_->handle(), SW_SHOWNORMAL);
    UpdateWindow(window_->handle());
  }
  void TearDown() override {
    // A job still running must not find the window gone under it.
    pumpUntil([&] { return !state_.generationBusy; }, std::chrono::seconds(20));
    window_.reset();
  }

  // Pumps messages until done() holds or the time is up; closes message
  // boxes as they appear and keeps their texts.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      std::vector<Box> boxes;
      EnumWindows(collectBox, reinterpret_cast<LPARAM>(&boxes));
      for (const Box& box : boxes) {
        messages_.push_back(box.text);
        captions_.push_back(box.caption);
        PostMessageW(box.hwnd, WM_COMMAND, IDOK, 0);
      }
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  }

  // Where a control lies in the client area of the window.
  RECT clientRect(Control c) {
    RECT r;
    GetWindowRect(window_->control(c), &r);
    MapWindowPoints(nullptr, window_->handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  void click(Control c) { SendMessageW(window_->control(c), BM_CLICK, 0, 0); }

  SharedState state_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::wstring> messages_;
  std::vector<std::wstring> captions_;
};

TEST_F(WindowSmoke, WindowTitleSizeAndPlace) {
  const HWND w = window_->handle();
  EXPECT_EQ(textOf(w), wide("墨舟全国手机号生成器  本软件免费使用"));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 594);
  EXPECT_EQ(r.bottom - r.top, 484);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 594) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 484) / 2);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_SYSMENU);
}

TEST_F(WindowSmoke, ControlsAtTheirRectanglesInStackingOrder) {
  struct Expected {
    Control c;
    const char* className;
    RECT rect;  // left, top, width, height
    const char* text;
  } expected[] = {
      {Control::provinceCombo, "ComboBox", {8, 8, 144, 0}, nullptr},
      {Control::cityCombo, "ComboBox", {152, 8, 216, 0}, nullptr},
      {Control::fetchButton, "Button", {376, 8, 104, 25}, "获取号码段"},
      {Control::generateButton, "Button", {504, 8, 64, 25}, "生成"},
      {Control::pathLabel, "Static", {8, 56, 64, 24}, "保存路径"},
      {Control::pathEdit, "Edit", {64, 55, 424, 25}, ""},
      {Control::chooseButton, "Button", {504, 55, 64, 25}, "选择"},
      {Control::segmentsEdit, "Edit", {2, 96, 583, 304}, ""},
      {Control::outerProgress, "msctls_progress32", {6, 408, 576, 16}, nullptr},
      {Control::innerProgress, "msctls_progress32", {6, 432, 576, 16}, nullptr},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.className);
    const HWND h = window_->control(e.c);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    EXPECT_EQ(_wcsicmp(cls, wide(e.className).c_str()), 0);
    const RECT r = clientRect(e.c);
    EXPECT_EQ(r.left, e.rect.left);
    EXPECT_EQ(r.top, e.rect.top);
    EXPECT_EQ(r.right - r.left, e.rect.right);
    // A closed drop-down list shows one line; its list opens 160 tall.
    if (e.rect.bottom) {
      EXPECT_EQ(r.bottom - r.top, e.rect.bottom);
    }
    if (e.text) {
      EXPECT_EQ(textOf(h), wide(e.text));
    }
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowEnabled(h));
  }
  // Top to bottom.
  const Control stacking[] = {Control::innerProgress, Control::outerProgress,  Control::cityCombo,
                              Control::segmentsEdit,  Control::chooseButton,   Control::pathEdit,
                              Control::pathLabel,     Control::generateButton, Control::fetchButton,
                              Control::provinceCombo};
  HWND child = GetWindow(window_->handle(), GW_CHILD);
  for (Control c : stacking) {
    EXPECT_EQ(child, window_->control(c)) << static_cast<int>(c);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // Styles that make the boxes what they are.
  const LONG pathStyle = GetWindowLongW(window_->control(Control::pathEdit), GWL_STYLE);
  EXPECT_TRUE(pathStyle & ES_READONLY);
  EXPECT_FALSE(pathStyle & ES_MULTILINE);
  const LONG segStyle = GetWindowLongW(window_->control(Control::segmentsEdit), GWL_STYLE);
  EXPECT_TRUE(segStyle & ES_MULTILINE);
  EXPECT_TRUE(segStyle & ES_WANTRETURN);
  EXPECT_TRUE(segStyle & WS_VSCROLL);
  EXPECT_FALSE(segStyle & ES_READONLY);
  for (Control c : {Control::provinceCombo, Control::cityCombo}) {
    EXPECT_EQ(GetWindowLongW(window_->control(c), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    // Created 160 tall, the opened list has room for several items (window
    // systems differ in whether the rectangle counts the closed box too).
    RECT dropped{};
    SendMessageW(window_->control(c), CB_GETDROPPEDCONTROLRECT, 0,
                 reinterpret_cast<LPARAM>(&dropped));
    EXPECT_GE(dropped.bottom - dropped.top, 160 - 25);
    EXPECT_LE(dropped.bottom - dropped.top, 160);
  }
  EXPECT_FALSE(GetWindowLongW(window_->control(Control::outerProgress), GWL_STYLE) & PBS_SMOOTH);
}

TEST_F(WindowSmoke, ListFontAndItemHeight) {
  for (Control c : {Control::provinceCombo, Control::cityCombo, Control::segmentsEdit}) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window_->control(c), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(std::wstring(lf.lfFaceName), wide("微软雅黑"));
  }
  EXPECT_EQ(SendMessageW(window_->control(Control::fetchButton), WM_GETFONT, 0, 0),
            reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
  // One pixel over what a fresh list of the same font takes.
  const HWND probe = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100,
                                     160, window_->handle(), nullptr, nullptr, nullptr);
  SendMessageW(probe, WM_SETFONT,
               SendMessageW(window_->control(Control::cityCombo), WM_GETFONT, 0, 0), FALSE);
  const LRESULT plain = SendMessageW(probe, CB_GETITEMHEIGHT, 0, 0);
  DestroyWindow(probe);
  EXPECT_EQ(SendMessageW(window_->control(Control::cityCombo), CB_GETITEMHEIGHT, 0, 0), plain + 1);
}

TEST_F(WindowSmoke, StartsOnTheFirstProvinceWithAllCities) {
  Controls& c = *window_;
  EXPECT_EQ(c.comboCount(ComboBox::province), 28);
  EXPECT_EQ(c.selectedItemText(ComboBox::province), gbk("直辖市"));
  EXPECT_EQ(c.selectedItemText(ComboBox::city), gbk("全部,"));
  EXPECT_EQ(c.comboItemText(ComboBox::city, 0), "\xC8\xAB\xB2\xBF\x2C");
  EXPECT_EQ(textOf(window_->control(Control::provinceCombo)), wide("直辖市"));
  EXPECT_EQ(c.editText(EditBox::path), "");
  EXPECT_EQ(c.editText(EditBox::segments), "");
  for (ProgressBar bar : {ProgressBar::outer, ProgressBar::inner}) {
    EXPECT_EQ(c.progressMaximum(bar), 100);
    EXPECT_EQ(c.progressPosition(bar), 0);
  }
}

TEST_F(WindowSmoke, AcceptedProvinceRebuildsTheCitiesAfterTheListCloses) {
  const HWND combo = window_->control(Control::provinceCombo);
  Controls& c = *window_;
  const int zhejiang =
      static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(wide("浙江省").c_str())));
  ASSERT_GE(zhejiang, 0);
  // Setting the selection from code raises nothing.
  c.setComboSelection(ComboBox::province, zhejiang);
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(c.comboItemText(ComboBox::city, 1).substr(0, 4), gbk("北京").substr(0, 4));
  // The user's choice arrives as CBN_SELENDOK; the rebuild follows once posted.
  SendMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(100, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(c.comboItemText(ComboBox::city, 1).substr(0, 4), gbk("北京").substr(0, 4));
  pumpUntil([&] { return c.comboItemText(ComboBox::city, 1).substr(0, 4) == gbk("杭州"); },
            std::chrono::seconds(2));
  EXPECT_EQ(c.selectedItemText(ComboBox::city), gbk("全部,"));
  EXPECT_EQ(textOf(window_->control(Control::cityCombo)), wide("全部,"));
}

TEST_F(WindowSmoke, HarvestFillsTheBoxAndGenerateWritesTheFile) {
  test::FixtureSite site;
  test::addHangzhou(site);
  window_->setSiteRoot(site.root());
  Controls& c = *window_;
  const HWND combo = window_->control(Control::provinceCombo);
  const int zhejiang =
      static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(wide("浙江省").c_str())));
  c.setComboSelection(ComboBox::province, zhejiang);
  SendMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(100, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  pumpUntil([&] { return c.comboCount(ComboBox::city) > 1; }, std::chrono::seconds(2));
  const HWND city = window_->control(Control::cityCombo);
  const int hangzhou =
      static_cast<int>(SendMessageW(city, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(wide("杭州,").c_str())));
  ASSERT_GE(hangzhou, 1);
  c.setComboSelection(ComboBox::city, hangzhou);

  click(Control::fetchButton);
  ASSERT_TRUE(pumpUntil([&] { return !messages_.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(c.editText(EditBox::segments), test::kHangzhouSegments);
  EXPECT_EQ(captions_[0], wide("信息："));
  EXPECT_NE(messages_[0].find(wide("可以生成")), std::wstring::npos) << wideToUtf8(messages_[0]);

  test::TempDir dir;
  std::string folder = dir.path();
  for (char& ch : folder) {
    if (ch == '/') ch = '\\';
  }
  window_->setFolderChooser([&](HWND) { return utf8ToWide(folder); });
  click(Control::chooseButton);
  EXPECT_EQ(c.editText(EditBox::path), utf8ToGbk(folder + "\\"));
  click(Control::generateButton);
  ASSERT_TRUE(pumpUntil([&] { return messages_.size() >= 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(messages_[1], wide("写出完毕！"));
  std::vector<std::string> members;
  for (const std::string& m : splitText(test::kHangzhouSegments, " ")) {
    if (!m.empty()) members.push_back(m);
  }
  const std::string written = test::readFile(dir.path() + "/" + "浙江省_杭州.txt");
  EXPECT_EQ(written.size(), test::referenceBlocks(members).size());
  EXPECT_TRUE(written == test::referenceBlocks(members));
}

}  // namespace
}  // namespace haoduan
