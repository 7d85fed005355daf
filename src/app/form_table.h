// The form of MainWindow: its title and size, and its ten controls with their
// names, rectangles, texts at start, fonts, tab stops and stacking order. Both
// windows build their controls from this table, and both window suites check
// the window they built against it; what only one toolkit needs (class names,
// styles, the height of an opened list) stays with that window.
//
// Identifiers use romanised aliases of the form names (the Qt window's object
// names are the same): 组合框1 provinceCombo, 组合框3 cityCombo, 按钮1
// fetchButton, 按钮2 generateButton, 标签1 pathLabel, 编辑框1 pathEdit, 按钮3
// chooseButton, 编辑框2 segmentsEdit, 进度条1 outerProgress, 进度条2
// innerProgress.
//
// Texts are UTF-8: each window converts them once, as it converts every
// literal of its own. Constant data; any thread.
#pragma once

#include <array>
#include <cstddef>

namespace haoduan {

enum class Control {
  provinceCombo,   // 组合框1
  cityCombo,       // 组合框3
  fetchButton,     // 按钮1
  generateButton,  // 按钮2
  pathLabel,       // 标签1
  pathEdit,        // 编辑框1
  chooseButton,    // 按钮3
  segmentsEdit,    // 编辑框2
  outerProgress,   // 进度条1
  innerProgress,   // 进度条2
};
inline constexpr int kControlCount = 10;

enum class ControlKind { comboBox, button, label, editBox, progressBar };

// Pixels in the window's client area at 96 dpi.
struct FormRect {
  int left, top, width, height;
};

struct FormControl {
  Control id;
  const char* formName;  // "组合框1"
  const char* name;      // "provinceCombo"
  ControlKind kind;
  FormRect rect;     // a combo box's closed height; its opened list is the window's affair
  const char* text;  // at start; "" for none
  bool listFont;     // 微软雅黑 at 12 pixels rather than the system's GUI font
};

inline constexpr const char* kWindowTitle = "墨舟全国手机号生成器  本软件免费使用";
// The outer size (frame included) at 96 dpi; fixed, the user cannot resize it.
inline constexpr int kWindowOuterWidth = 594;
inline constexpr int kWindowOuterHeight = 484;

// 编辑框1 takes no typing; its tip tells how the folder is changed.
inline constexpr const char* kPathEditTip = "点“选择”更换文件夹";
// Return (or Enter) on a button that has the focus presses it, as Space does.
inline constexpr bool kReturnPressesFocusedButton = true;

// The face and character height (in pixels, normal weight) of the list font.
inline constexpr const char* kListFontFace = "微软雅黑";
inline constexpr int kListFontPixels = 12;

// The controls in stacking order, bottom first: the order in which they are
// created, each above the ones before. (标签1 and 编辑框1 overlap by 8 pixels;
// 编辑框1 lies above.)
// clang-format off
inline constexpr std::array<FormControl, kControlCount> kFormControls = {{
    // id                     form name  name              kind                      rect                text          list font
    {Control::provinceCombo,   "组合框1", "provinceCombo",  ControlKind::comboBox,    {8, 8, 144, 25},    "",           true},
    {Control::fetchButton,     "按钮1",   "fetchButton",    ControlKind::button,      {376, 8, 104, 25},  "获取号码段", false},
    {Control::generateButton,  "按钮2",   "generateButton", ControlKind::button,      {504, 8, 64, 25},   "生成",       false},
    {Control::pathLabel,       "标签1",   "pathLabel",      ControlKind::label,       {8, 56, 64, 24},    "保存路径",   false},
    {Control::pathEdit,        "编辑框1", "pathEdit",       ControlKind::editBox,     {64, 55, 424, 25},  "",           false},
    {Control::chooseButton,    "按钮3",   "chooseButton",   ControlKind::button,      {504, 55, 64, 25},  "选择",       false},
    {Control::segmentsEdit,    "编辑框2", "segmentsEdit",   ControlKind::editBox,     {2, 96, 583, 304},  "",           true},
    {Control::cityCombo,       "组合框3", "cityCombo",      ControlKind::comboBox,    {152, 8, 216, 25},  "",           true},
    {Control::outerProgress,   "进度条1", "outerProgress",  ControlKind::progressBar, {6, 408, 576, 16},  "",           false},
    {Control::innerProgress,   "进度条2", "innerProgress",  ControlKind::progressBar, {6, 432, 576, 16},  "",           false},
}};
// clang-format on

// The tab stops in the order Tab visits them: the layout's reading order,
// which differs from the stacking order. The label and the bars are no tab stops.
inline constexpr std::array<Control, 7> kTabOrder = {
    Control::provinceCombo, Control::cityCombo,      Control::fetchButton, Control::pathEdit,
    Control::chooseButton,  Control::generateButton, Control::segmentsEdit};

// The row of a control.
constexpr const FormControl& formControl(Control c) {
  for (const FormControl& f : kFormControls) {
    if (f.id == c) return f;
  }
  return kFormControls[0];  // unreachable: every control has a row (checked below)
}

constexpr bool isTabStop(Control c) {
  for (Control t : kTabOrder) {
    if (t == c) return true;
  }
  return false;
}

// An index 0..kControlCount-1 per control, for arrays of the window's own handles.
constexpr std::size_t controlIndex(Control c) {
  return static_cast<std::size_t>(c);
}

namespace form_detail {
constexpr bool everyControlOnce() {
  for (int i = 0; i < kControlCount; ++i) {
    int rows = 0;
    for (const FormControl& f : kFormControls) rows += static_cast<int>(f.id) == i ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
constexpr bool tabStopsOnce() {
  for (std::size_t i = 0; i < kTabOrder.size(); ++i) {
    for (std::size_t j = i + 1; j < kTabOrder.size(); ++j) {
      if (kTabOrder[i] == kTabOrder[j]) return false;
    }
  }
  return true;
}
}  // namespace form_detail
static_assert(form_detail::everyControlOnce(), "each control has exactly one row");
static_assert(form_detail::tabStopsOnce(), "each tab stop is visited once");

}  // namespace haoduan
