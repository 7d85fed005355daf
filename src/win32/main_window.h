// The native Windows window: MainWindow with its ten controls, made with the
// wide (W) functions of Win32 from GBK texts converted by code page 936, so
// it is right whatever the system's code page.
//
// It implements Controls for the jobs. A control operation called on the
// window thread runs at once; from any other thread it is sent to the window
// (SendMessage waits until the window thread has carried it out), so the
// operations of one job take effect in call order. After the window is gone
// the operations do nothing and read back empty values.
//
// Create, show and run it on one thread (the window thread); the Controls
// operations and showMessage may be called from any thread.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/progress_model.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "text/text.h"

namespace haoduan::win32 {

// The ten controls, by their form names (romanised as in app/controls.h).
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

// The folder chooser: an empty result when the user cancelled. Tests replace it.
using FolderChooser = std::function<std::wstring(HWND owner)>;

class MainWindow : public Controls {
 public:
  explicit MainWindow(SharedState& state);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window centred on the screen with its controls and fills the
  // lists (the created event); false when Windows refused. Not yet shown.
  bool create();
  HWND handle() const { return hwnd_; }
  HWND control(Control which) const { return controls_[static_cast<int>(which)]; }

  // The segment site the harvest jobs read (tests point it at a local one).
  void setSiteRoot(const Text& root) { siteRoot_ = root; }
  void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

  // Controls.
  Text editText(EditBox box) override;
  void setEditText(EditBox box, const Text& text) override;
  void appendSegments(const Text& text) override;
  void comboClear(ComboBox box) override;
  int comboInsert(ComboBox box, int index, const Text& text) override;
  int comboCount(ComboBox box) override;
  Text comboItemText(ComboBox box, int index) override;
  int comboSelection(ComboBox box) override;
  void setComboSelection(ComboBox box, int index) override;
  int progressMaximum(ProgressBar bar) override;
  void setProgressMaximum(ProgressBar bar, int value) override;
  int progressPosition(ProgressBar bar) override;
  void setProgressPosition(ProgressBar bar, int value) override;
  // MessageBoxW with MB_OK | MB_TASKMODAL and no owner: blocks the caller only.
  void showMessage(const Text& text) override;

  // The event handlers.
  std::shared_ptr<Controls> asControls();
  void onFetchClicked();
  void onGenerateClicked();
  void onChooseFolderClicked();

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  // Runs f on the window thread and returns when it has run.
  void onWindow(const std::function<void()>& f);
  HWND editOf(EditBox box) const;
  HWND comboOf(ComboBox box) const;
  void showBar(ProgressBar bar);

  SharedState& state_;
  WindowJobs jobs_{state_};
  HWND hwnd_ = nullptr;
  DWORD windowThread_ = 0;
  std::array<HWND, kControlCount> controls_{};
  HFONT listFont_ = nullptr;
  Text siteRoot_;
  FolderChooser chooser_;
  // What was last written to each bar (the control itself keeps the position
  // within its range only).
  ProgressModel progress_;
};

// The system folder chooser (SHBrowseForFolderW, edit field, folders only),
// owned by `owner`, with the program's other windows disabled while it is open.
std::wstring chooseFolder(HWND owner);

}  // namespace haoduan::win32
