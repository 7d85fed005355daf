// The native window, shown on a real (virtual) screen: title, size and
// place, the ten controls at their rectangles in their stacking order, the
// fonts, the lists after start-up, and whole runs of 获取号码段 against the
// fixture site and of 生成 into a temporary folder.
//
// The test thread is the window thread (win32/window_fixture.h).
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "support/fixture_site.h"
#include "support/hostile_server.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/main_window.h"
#include "win32/window_fixture.h"

namespace haoduan {
namespace {

using win32::MainWindow;

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

using test::textOf;

class WindowSmoke : public test::WindowTest {};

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

// The window class a row of the form table is made of.
const char* classOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::comboBox:
      return "ComboBox";
    case ControlKind::button:
      return "Button";
    case ControlKind::label:
      return "Static";
    case ControlKind::editBox:
      return "Edit";
    case ControlKind::progressBar:
      return "msctls_progress32";
  }
  return "";
}

TEST_F(WindowSmoke, ControlsAreBuiltFromTheFormTable) {
  EXPECT_EQ(textOf(window_->handle()), wide(kWindowTitle));
  for (const FormControl& f : kFormControls) {
    SCOPED_TRACE(f.name);
    const HWND h = window_->control(f.id);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    EXPECT_EQ(_wcsicmp(cls, wide(classOf(f.kind)).c_str()), 0);
    EXPECT_EQ(GetDlgCtrlID(h), 100 + static_cast<int>(controlIndex(f.id)));
    const RECT r = clientRect(f.id);
    EXPECT_EQ(r.left, f.rect.left);
    EXPECT_EQ(r.top, f.rect.top);
    EXPECT_EQ(r.right - r.left, f.rect.width);
    // A closed drop-down list is as tall as one line of its font.
    if (f.kind != ControlKind::comboBox) {
      EXPECT_EQ(r.bottom - r.top, f.rect.height);
    }
    if (f.kind != ControlKind::comboBox && f.kind != ControlKind::progressBar) {
      EXPECT_EQ(textOf(h), wide(f.text));
    }
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowEnabled(h));
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    EXPECT_EQ((style & WS_TABSTOP) != 0, isTabStop(f.id));
    // A progress bar draws no text, so it need not keep a font.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    if (f.listFont) {
      ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf));
      EXPECT_EQ(std::wstring(lf.lfFaceName), wide(kListFontFace));
      EXPECT_EQ(lf.lfHeight, -kListFontPixels);
    } else if (f.kind != ControlKind::progressBar) {
      EXPECT_EQ(font, GetStockObject(DEFAULT_GUI_FONT));
    }
  }
  // Stacking: the table lists the controls bottom first.
  HWND child = GetWindow(window_->handle(), GW_CHILD);
  for (auto f = kFormControls.rbegin(); f != kFormControls.rend(); ++f) {
    EXPECT_EQ(child, window_->control(f->id)) << f->name;
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

// What the user sees, written out here rather than read from the table, so a
// slip in the table itself shows; and the styles that make the boxes what they are.
TEST_F(WindowSmoke, ControlsSitWhereTheUserSeesThem) {
  struct Spot {
    Control c;
    RECT rect;  // left, top, width, height
    const char* text;
  } spots[] = {
      {Control::fetchButton, {376, 8, 104, 25}, "获取号码段"},
      {Control::generateButton, {504, 8, 64, 25}, "生成"},
      {Control::pathLabel, {8, 56, 64, 24}, "保存路径"},
      {Control::chooseButton, {504, 55, 64, 25}, "选择"},
      {Control::segmentsEdit, {2, 96, 583, 304}, ""},
      {Control::innerProgress, {6, 432, 576, 16}, nullptr},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(static_cast<int>(s.c));
    const RECT r = clientRect(s.c);
    EXPECT_EQ(r.left, s.rect.left);
    EXPECT_EQ(r.top, s.rect.top);
    EXPECT_EQ(r.right - r.left, s.rect.right);
    EXPECT_EQ(r.bottom - r.top, s.rect.bottom);
    if (s.text) {
      EXPECT_EQ(textOf(window_->control(s.c)), wide(s.text));
    }
  }
  const RECT city = clientRect(Control::cityCombo);
  EXPECT_EQ(city.left, 152);
  EXPECT_EQ(city.right - city.left, 216);
  // 进度条2 on top, 组合框1 at the bottom.
  EXPECT_EQ(GetWindow(window_->handle(), GW_CHILD), window_->control(Control::innerProgress));
  EXPECT_EQ(GetWindow(window_->control(Control::innerProgress), GW_HWNDLAST),
            window_->control(Control::provinceCombo));
  for (Control c : {Control::pathLabel, Control::outerProgress, Control::innerProgress}) {
    EXPECT_FALSE(GetWindowLongW(window_->control(c), GWL_STYLE) & WS_TABSTOP);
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
  window_->setSiteRoot(Text(site.root()));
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
  window_->setFolderChooser([&](HWND, const std::wstring&) { return utf8ToWide(folder); });
  click(Control::chooseButton);
  EXPECT_EQ(c.editText(EditBox::path), utf8ToGbk(folder + "\\"));
  click(Control::generateButton);
  ASSERT_TRUE(pumpUntil([&] { return messages_.size() >= 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(messages_[1].rfind(wide("写出完毕！\n已写出 9 个号码段（90000 个号码）："), 0), 0u)
      << wideToUtf8(messages_[1]);
  std::vector<std::string> members;
  for (const Text& m : splitText(test::kHangzhouSegments, " ")) {
    if (!m.empty()) members.push_back(m.bytes());
  }
  const std::string written = test::readFile(dir.path() + "/" + "浙江省_杭州.txt");
  EXPECT_EQ(written.size(), test::referenceBlocks(members).size());
  EXPECT_TRUE(written == test::referenceBlocks(members));
}

TEST_F(WindowSmoke, FocusStartsOnTheProvinceAndTabFollowsTheLayout) {
  // The focus arrives once the window is activated, which under a busy X server can take
  // longer than a fixed pause.
  pumpUntil([] { return GetFocus() != nullptr; }, std::chrono::seconds(5));
  EXPECT_EQ(GetFocus(), window_->control(Control::provinceCombo));
  const auto& order = kTabOrder;
  constexpr size_t n = kTabOrder.size();
  // The layout's reading order: 编辑框1 after 按钮1, 编辑框2 last.
  EXPECT_EQ(order[2], Control::fetchButton);
  EXPECT_EQ(order[3], Control::pathEdit);
  EXPECT_EQ(order[n - 1], Control::segmentsEdit);
  // Round once forwards with Tab, back with Shift+Tab, and forwards with Ctrl+Tab.
  for (size_t i = 1; i <= n; ++i) {
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), window_->control(order[i % n])) << "Tab " << i;
  }
  for (size_t i = 1; i <= n; ++i) {
    press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(GetFocus(), window_->control(order[(2 * n - i) % n])) << "Shift+Tab " << i;
  }
  SetFocus(window_->control(Control::segmentsEdit));
  window_->setEditText(EditBox::segments, "1380571 ");
  press(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(GetFocus(), window_->control(Control::provinceCombo));
  // Tab took the focus out of 编辑框2 without typing a tab into it.
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 ");
  // The stacking order stays the form's (the other test checks it whole).
  EXPECT_EQ(GetWindow(window_->handle(), GW_CHILD), window_->control(Control::innerProgress));
}

TEST_F(WindowSmoke, EscInTheSegmentBoxKeepsTheWindowAltF4ClosesIt) {
  const HWND edit = window_->control(Control::segmentsEdit);
  SetFocus(edit);
  window_->setEditText(EditBox::segments, "1380571 1380572 ");
  PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageW(edit, WM_CHAR, VK_ESCAPE, 1);
  PostMessageW(edit, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  pumpFor(std::chrono::milliseconds(200));
  ASSERT_TRUE(window_->handle() != nullptr && IsWindowVisible(window_->handle()));
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 1380572 ");
  // Alt+F4 still closes it.
  PostMessageW(edit, WM_SYSKEYDOWN, VK_F4, 0x20000001);
  pumpUntil([&] { return window_->handle() == nullptr; }, std::chrono::seconds(2));
  EXPECT_EQ(window_->handle(), nullptr);
}

TEST_F(WindowSmoke, LabelLeavesTheEdgeOfThePathBoxAlone) {
  for (int i = 0; i < kControlCount; ++i) {
    EXPECT_TRUE(GetWindowLongW(window_->control(static_cast<Control>(i)), GWL_STYLE) &
                WS_CLIPSIBLINGS);
  }
  pumpFor(std::chrono::milliseconds(100));
  // 标签1 repaints; the left edge of 编辑框1 (x 64), which lies over it, stays.
  RedrawWindow(window_->control(Control::pathLabel), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const HDC dc = GetDC(window_->handle());
  const COLORREF edge = GetPixel(dc, 64, 67);
  ReleaseDC(window_->handle(), dc);
  EXPECT_NE(edge, GetSysColor(COLOR_BTNFACE));
}

// A closed combo box is as tall as its row's buttons, and 标签1's text sits
// on 编辑框1's text line (at 96 dpi: where its rectangle puts it).
void expectRowsLineUp(const std::function<RECT(Control)>& at, HWND edit, bool labelOnTheLine) {
  const RECT fetch = at(Control::fetchButton);
  for (Control combo : {Control::provinceCombo, Control::cityCombo}) {
    const RECT r = at(combo);
    EXPECT_EQ(r.bottom - r.top, fetch.bottom - fetch.top);
    EXPECT_EQ(r.top, fetch.top);
  }
  if (!labelOnTheLine) return;
  RECT text{};
  SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  MapWindowPoints(edit, GetParent(edit), reinterpret_cast<POINT*>(&text), 2);
  EXPECT_EQ(at(Control::pathLabel).top, text.top) << "the label is not on the box's text line";
}

TEST_F(WindowSmoke, ControlsAndFontsGrowWithTheDpi) {
  EXPECT_EQ(window_->dpi(), 96);
  const auto at = [&](Control c) { return clientRect(c); };
  const HWND pathEdit = window_->control(Control::pathEdit);
  expectRowsLineUp(at, pathEdit, false);
  EXPECT_EQ(at(Control::provinceCombo).bottom, 8 + 25);
  EXPECT_EQ(at(Control::pathLabel).top, 56);
  // As Windows sends it when the window moves to a screen at 150 %.
  RECT suggested{100, 100, 100 + 891, 100 + 726};
  SendMessageW(window_->handle(), 0x02E0, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window_->dpi(), 144);
  RECT r;
  GetWindowRect(window_->handle(), &r);
  EXPECT_EQ(r.right - r.left, 891);
  const RECT edit2 = clientRect(Control::segmentsEdit);
  EXPECT_EQ(edit2.left, 3);
  EXPECT_EQ(edit2.top, 144);
  EXPECT_EQ(edit2.right - edit2.left, 875);  // 583 * 1.5, rounded
  EXPECT_EQ(edit2.bottom - edit2.top, 456);
  const RECT generate = clientRect(Control::generateButton);
  EXPECT_EQ(generate.left, 756);
  EXPECT_EQ(generate.right - generate.left, 96);
  expectRowsLineUp(at, pathEdit, true);
  EXPECT_EQ(at(Control::provinceCombo).bottom - at(Control::provinceCombo).top, 38);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(
                 SendMessageW(window_->control(Control::segmentsEdit), WM_GETFONT, 0, 0)),
             sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -18);
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  GetObjectW(reinterpret_cast<HFONT>(
                 SendMessageW(window_->control(Control::fetchButton), WM_GETFONT, 0, 0)),
             sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, MulDiv(stock.lfHeight, 144, 96));
  // The stacking order stays.
  EXPECT_EQ(GetWindow(window_->handle(), GW_CHILD), window_->control(Control::innerProgress));
}

TEST_F(WindowSmoke, FolderChooserOpensWhereTheFilesWouldGo) {
  std::vector<std::wstring> starts;
  window_->setFolderChooser([&](HWND, const std::wstring& start) {
    starts.push_back(start);
    return std::wstring();
  });
  test::TempDir dir;
  std::string folder = dir.path() + "/号码";
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  ASSERT_TRUE(CreateDirectoryW(utf8ToWide(folder).c_str(), nullptr));
  state_.defaultFolder = utf8ToGbk("C:\\Users\\张三\\Documents");
  const std::string boxes[] = {"", folder + "\\", "C:\\\\", "D:\\没有这个文件夹\\"};
  for (const std::string& box : boxes) {
    window_->setEditText(EditBox::path, utf8ToGbk(box));
    click(Control::chooseButton);
  }
  state_.defaultFolder.clear();
  window_->setEditText(EditBox::path, "");
  click(Control::chooseButton);
  ASSERT_EQ(starts.size(), 5u);
  // Where the files would go: the folder in 编辑框1 when it is one, else the
  // default folder, else the program's.
  EXPECT_EQ(starts[0], utf8ToWide("C:\\Users\\张三\\Documents"));
  EXPECT_EQ(starts[1], utf8ToWide(folder));
  EXPECT_EQ(starts[2], L"C:\\");
  EXPECT_EQ(starts[3], utf8ToWide("C:\\Users\\张三\\Documents"));
  EXPECT_EQ(starts[4], programFolderWide());
  // Cancelled: 编辑框1 keeps its text.
  EXPECT_EQ(window_->editText(EditBox::path), "");
}

std::wstring menuText(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

bool greyed(HMENU menu, int position) {
  return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED) != 0;
}

TEST_F(WindowSmoke, SegmentMenuHasTheEditItemsAndTheFiltersInChinese) {
  window_->setEditText(EditBox::segments, "1380571 1300000 ");
  HMENU menu = window_->buildSegmentsMenu();
  const char* expected[] = {"撤销(&U)",
                            "",
                            "剪切(&T)",
                            "复制(&C)",
                            "粘贴(&P)",
                            "删除(&D)",
                            "",
                            "全选(&A)",
                            "",
                            "停止获取号码段(&H)",
                            "停止生成(&X)",
                            "停止更新号段数据(&W)",
                            "",
                            "只保留运营商(&K)",
                            "去掉重复的号码段(&R)",
                            "只保留开头为…(&S)",
                            "",
                            "查询号码归属地…(&Q)",
                            "号段数据…(&N)",
                            "关于(&B)"};
  ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(std::size(expected)));
  for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
    EXPECT_EQ(menuText(menu, i), wide(expected[i])) << i;
  }
  const HMENU carriers = GetSubMenu(menu, 13);
  ASSERT_NE(carriers, nullptr);
  const char* carrierNames[] = {"移动(&M)", "联通(&L)", "电信(&E)", "广电(&G)", "虚拟运营商(&V)"};
  ASSERT_EQ(GetMenuItemCount(carriers), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(menuText(carriers, i), wide(carrierNames[i]));
  // Nothing to undo or cut yet; the filters apply.
  EXPECT_TRUE(greyed(menu, 0));
  EXPECT_TRUE(greyed(menu, 2));
  EXPECT_FALSE(greyed(menu, 7));
  for (int i : {13, 14, 15, 17, 18, 19}) EXPECT_FALSE(greyed(menu, i)) << i;
  // No job runs: nothing to stop.
  for (int i : {9, 10, 11}) EXPECT_TRUE(greyed(menu, i)) << i;
  DestroyMenu(menu);

  // While a job runs the filters stay away from the box.
  state_.generationBusy = true;
  menu = window_->buildSegmentsMenu();
  for (int i : {13, 14, 15}) EXPECT_TRUE(greyed(menu, i)) << i;
  EXPECT_TRUE(greyed(GetSubMenu(menu, 13), 0));
  for (int i : {17, 18, 19}) EXPECT_FALSE(greyed(menu, i)) << i;
  EXPECT_TRUE(greyed(menu, 9));    // no harvest runs
  EXPECT_FALSE(greyed(menu, 10));  // 停止生成
  EXPECT_TRUE(greyed(menu, 11));   // no update runs
  DestroyMenu(menu);
  window_->runSegmentsMenuItem(MenuAction::removeDuplicates);
  state_.generationBusy = false;
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 1300000 ");
}

TEST_F(WindowSmoke, SegmentMenuFiltersAreUndoableAndTellTheCount) {
  std::vector<Text> infos;
  window_->setInfoShower([&](const Text& t) { infos.push_back(t); });
  std::vector<win32::TextDialogSpec> dialogs;
  std::wstring typed;
  // What the prefix dialog is answered after a wrong entry (cancel when empty).
  std::wstring typedNext;
  window_->setDialogRunner([&](HWND, const win32::TextDialogSpec& spec) {
    dialogs.push_back(spec);
    if (dialogs.size() > 1 && dialogs[dialogs.size() - 2].label != spec.label &&
        spec.title == wide("只保留开头为")) {
      // Opened again after a wrong entry.
      return typedNext.empty() ? win32::TextDialogResult{1, L""}
                               : win32::TextDialogResult{0, typedNext};
    }
    return win32::TextDialogResult{0, typed};
  });
  const HWND edit = window_->control(Control::segmentsEdit);
  window_->setEditText(EditBox::segments, "1380571 1300000 1380571 ");

  window_->runSegmentsMenuItem(MenuAction::removeDuplicates);
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 1300000 ");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_NE(infos[0].find(gbk("可以生成：20000个号码！")), std::string::npos)
      << gbkToUtf8(infos[0]);
  // One undo brings the whole old text back.
  ASSERT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
  window_->runSegmentsMenuItem(MenuAction::undo);
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 1300000 1380571 ");

  window_->runSegmentsMenuItem(MenuAction::keepMobile);
  EXPECT_EQ(window_->editText(EditBox::segments), "1380571 1380571 ");
  window_->runSegmentsMenuItem(MenuAction::undo);

  typed = L"130";
  window_->runSegmentsMenuItem(MenuAction::keepPrefixes);
  EXPECT_EQ(window_->editText(EditBox::segments), "1300000 ");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].title, wide("只保留开头为"));
  // A bad prefix opens the dialog again with the text as typed and what is
  // wrong; cancelling it then leaves the box.
  typed = L"12";
  const size_t before = infos.size();
  window_->runSegmentsMenuItem(MenuAction::keepPrefixes);
  EXPECT_EQ(window_->editText(EditBox::segments), "1300000 ");
  EXPECT_EQ(infos.size(), before);
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[2].text, L"12");
  EXPECT_NE(dialogs[2].label.find(wide("请改正后再点“确定”。")), std::wstring::npos);
  dialogs.pop_back();

  // The lookup answers as the user types; the data and about texts are shown.
  window_->runSegmentsMenuItem(MenuAction::lookup);
  ASSERT_EQ(dialogs.size(), 3u);
  ASSERT_TRUE(dialogs[2].answer);
  EXPECT_EQ(dialogs[2].answer(L"13805710000").rfind(L"13805710000\t", 0), 0u);
  window_->runSegmentsMenuItem(MenuAction::segmentData);
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_FALSE(dialogs[3].text.empty());
  EXPECT_EQ(dialogs[3].buttons.size(), 4u);
  window_->runSegmentsMenuItem(MenuAction::about);
  EXPECT_NE(infos.back().find("haoduan"), std::string::npos);
}

// 编辑框1 tells how the folder is changed; the province, city and folder
// come back at the next start, from the registry where the program keeps them.
TEST_F(WindowSmoke, PathTipAndTheChoicesKeptBetweenStarts) {
  EXPECT_EQ(window_->pathTipText(), wide("点“选择”更换文件夹"));
  const auto store = win32::registryChoiceStore();
  store->set(kChoiceProvince, "浙江省");
  store->set(kChoiceCity, "宁波,ningbo");
  store->set(kChoiceFolder, "C:\\");
  window_->rememberChoicesIn(win32::registryChoiceStore());
  EXPECT_EQ(window_->selectedItemText(ComboBox::province), gbk("浙江省"));
  EXPECT_EQ(window_->selectedItemText(ComboBox::city), gbk("宁波,ningbo"));
  EXPECT_EQ(window_->editTextUtf8(EditBox::path), "C:\\");
  // Nothing is left behind for the suites after this one.
  for (const char* key : {kChoiceProvince, kChoiceCity, kChoiceFolder}) store->set(key, "");
}

// A harvest waiting on a page that never answers: the title says which page
// and for how long, 停止获取号码段 ends it and the box keeps what came; the
// title is the form's again afterwards.
TEST_F(WindowSmoke, AWaitingHarvestShowsInTheTitleAndStops) {
  test::HostileServer site;
  test::serveHarvestThatWaits(site, 2);
  window_->setSiteRoot(Text(site.url("/")));
  const HWND province = window_->control(Control::provinceCombo);
  SendMessageW(province, CB_SETCURSEL,
               SendMessageW(province, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(wide("浙江省").c_str())),
               0);
  window_->comboClear(ComboBox::city);
  window_->comboInsert(ComboBox::city, 0, gbk("杭州,hangzhou"));
  window_->setComboSelection(ComboBox::city, 0);
  click(Control::fetchButton);
  ASSERT_TRUE(pumpUntil([&] { return site.requestsTo("//haoduan/139/hangzhou.htm") == 1; },
                        std::chrono::seconds(30)));
  const HWND w = window_->handle();
  ASSERT_TRUE(pumpUntil([&] { return textOf(w).find(wide("，已等 1 秒")) != std::wstring::npos; },
                        std::chrono::seconds(10)))
      << wideToUtf8(textOf(w));
  EXPECT_EQ(textOf(w).rfind(
                wide("墨舟全国手机号生成器  本软件免费使用 — 正在获取号码段：杭州，第 2/2 页"), 0),
            0u)
      << wideToUtf8(textOf(w));
  HMENU menu = window_->buildSegmentsMenu();
  EXPECT_FALSE(greyed(menu, 9));  // 停止获取号码段
  EXPECT_TRUE(greyed(menu, 10));  // 停止生成
  DestroyMenu(menu);
  window_->runSegmentsMenuItem(MenuAction::stopHarvest);
  ASSERT_TRUE(pumpUntil([&] { return !messages_.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(wideToUtf8(messages_[0]).rfind("已停止获取号码段：", 0), 0u)
      << wideToUtf8(messages_[0]);
  EXPECT_EQ(window_->editText(EditBox::segments).bytes().find("1300500 1300501"), 0u);
  ASSERT_TRUE(pumpUntil([&] { return textOf(w) == wide("墨舟全国手机号生成器  本软件免费使用"); },
                        std::chrono::seconds(10)));
}

// A folder whose name GBK cannot spell (C:\출력) is taken by 选择: 编辑框1
// shows it and the file is written there.
TEST_F(WindowSmoke, AFolderGbkCannotSpellIsWrittenTo) {
  test::TempDir dir;
  std::string folder = dir.path() + "/출력";
  ASSERT_TRUE(CreateDirectoryW(utf8ToWide(folder).c_str(), nullptr));
  for (char& ch : folder) {
    if (ch == '/') ch = '\\';
  }
  window_->setFolderChooser([&](HWND, const std::wstring&) { return utf8ToWide(folder); });
  click(Control::chooseButton);
  EXPECT_EQ(textOf(window_->control(Control::pathEdit)), utf8ToWide(folder + "\\"));
  window_->setEditText(EditBox::segments, "1300571 ");
  click(Control::generateButton);
  ASSERT_TRUE(pumpUntil([&] { return !messages_.empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(messages_[0].rfind(wide("写出完毕！"), 0), 0u) << wideToUtf8(messages_[0]);
  EXPECT_EQ(test::readFile(dir.path() + "/출력/直辖市_全部.txt").size(), 130000u);
}

}  // namespace
}  // namespace haoduan
