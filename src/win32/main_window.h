// The native Windows window: MainWindow with its ten controls, made with the
// wide (W) functions of Win32 from GBK texts converted by code page 936, so
// it is right whatever the system's code page.
//
// It implements Controls for the jobs. A control operation called on the
// window thread runs at once; from any other thread it is sent to the window
// (SendMessage waits until the window thread has carried it out), so the
// operations of one job take effect in call order. After the window is gone
// the operations do nothing and read back empty values; once it is closing,
// showMessage returns at once.
//
// Closing the window asks a running generation to stop at its next block
// boundary (SharedState::stopWriting) before the window is torn down.
//
// Create, show and run it on one thread (the window thread); the Controls
// operations and showMessage may be called from any thread.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/form_table.h"
#include "app/progress_model.h"
#include "app/remembered_choices.h"
#include "app/segment_menu.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "text/text.h"
#include "win32/text_dialog.h"

namespace haoduan::win32 {

// The folder chooser, opened at `start` (may be empty): an empty result when
// the user cancelled. Tests replace it.
using FolderChooser = std::function<std::wstring(HWND owner, const std::wstring& start)>;

// Shows one of the menu's dialogs and returns how it was closed. Tests
// replace it to answer them.
using DialogRunner = std::function<TextDialogResult(HWND owner, const TextDialogSpec& spec)>;
// Shows what a menu item has to say ("信息：" box). Tests replace it.
using InfoShower = std::function<void(const Text& text)>;

class MainWindow : public Controls {
 public:
  explicit MainWindow(SharedState& state);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window centred on the screen with its controls and fills the
  // lists (the created event); false when Windows refused. Not yet shown.
  // Sizes are the form's at 96 dpi and grow with the screen's dpi above it.
  bool create();
  // The keys the window handles before the message is dispatched: Tab,
  // Shift+Tab and Ctrl+Tab move along kTabOrder (from 编辑框2 too), Esc in
  // 编辑框2 does nothing, the rest goes to the dialog manager. True when the
  // message was used up. The message loop calls it for every message.
  bool preTranslate(MSG& message);
  // The dpi the window is laid out for.
  int dpi() const { return dpi_; }
  HWND handle() const { return hwnd_; }
  // The window of a control of the form table (app/form_table.h); its
  // dialog id is 100 + controlIndex.
  HWND control(Control which) const { return controls_[controlIndex(which)]; }

  // The segment site the harvest jobs read (tests point it at a local one).
  void setSiteRoot(const Text& root) { jobs_.setSiteRoot(root); }
  void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
  void setDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }
  void setInfoShower(InfoShower shower) { infoShower_ = std::move(shower); }

  // 编辑框2's context menu as it would open now (items greyed out as they
  // apply); the caller destroys it.
  HMENU buildSegmentsMenu();
  // Carries out an item of that menu (its command id is the action + 1).
  void runSegmentsMenuItem(MenuAction action);
  // A harvest or a generation is running: the filters would fight with it
  // over 编辑框2.
  bool jobsRunning() const { return jobs_.anyRunning(); }

  // Controls.
  Text editText(EditBox box) override;
  void setEditText(EditBox box, const Text& text) override;
  std::string editTextUtf8(EditBox box) override;
  void setEditTextUtf8(EditBox box, const std::string& utf8) override;
  // One space goes first when the box does not end in white space
  // (appendNeedsSpace); the text goes in as short lines (win32/short_lines.h):
  // a line break after every kSegmentsPerLine-th segment of a line, the box's
  // last line included.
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
  // MessageBoxW with MB_OK | MB_TASKMODAL and no owner: blocks the caller
  // only. It comes up in the foreground and takes the keyboard focus.
  void showMessage(const Text& text) override;

  // Puts back the province, city and folder of the last run from `store`
  // and keeps them there when the window closes. Without a store the window
  // starts as the form draws it and keeps nothing.
  void rememberChoicesIn(std::unique_ptr<ChoiceStore> store);
  // The tip of 编辑框1 (for tests).
  std::wstring pathTipText() const;

  // The event handlers.
  std::shared_ptr<Controls> asControls();
  void onFetchClicked();
  void onGenerateClicked();
  void onChooseFolderClicked();

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void addPathTip();
  // Places the controls and sets their fonts for dpi_.
  void layOut();
  void moveFocus(bool forward);
  int scaled(int pixels) const;
  // Runs f on the window thread and returns when it has run.
  void onWindow(const std::function<void()>& f);
  // The same for a read: what f gave, or fallback when there is no window.
  template <typename R, typename F>
  R onWindow(R fallback, F f) {
    R result = fallback;
    onWindow([&] { result = f(); });
    return result;
  }
  HWND editOf(EditBox box) const;
  HWND comboOf(ComboBox box) const;
  void showBar(ProgressBar bar);
  static LRESULT CALLBACK segmentsEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
  void showSegmentsMenu(LPARAM screenPoint);
  void replaceSegmentsText(const Text& text, const Text& message);
  // The segments on the last line of text (what a box holds before a point).
  static int segmentsOnLastLineOf(const std::wstring& text);
  // Ctrl+V and 粘贴 in 编辑框2: the clipboard's text in short lines, as one
  // edit that undo takes back.
  void pasteSegments();
  void info(const Text& text);
  // The menu items that open a dialog; runDialog goes through the tests' runner when set.
  TextDialogResult runDialog(const TextDialogSpec& spec);
  Text segmentsBoxText() const;
  void askAndKeepPrefixes();
  void showSegmentDataDialog();
  void showAbout();

  SharedState& state_;
  WindowJobs jobs_{state_};
  HWND hwnd_ = nullptr;
  DWORD windowThread_ = 0;
  std::array<HWND, kControlCount> controls_{};
  HFONT listFont_ = nullptr;
  HFONT guiFont_ = nullptr;  // the default GUI font grown for dpi_ (null at 96 dpi)
  int dpi_ = 96;
  std::atomic<bool> closing_{false};  // WM_CLOSE has come: the program is ending
  // The job threads whose message box is up, oldest first.
  std::mutex boxesMutex_;
  std::vector<DWORD> boxThreads_;
  // The newest job message box that is up, or null.
  HWND openBox();
  // The control that had the focus when the window was last deactivated.
  HWND lastFocus_ = nullptr;
  FolderChooser chooser_;
  std::unique_ptr<ChoiceStore> choices_;
  HWND pathTip_ = nullptr;
  DialogRunner dialogRunner_;
  InfoShower infoShower_;
  // What was last written to each bar (the control itself keeps the position
  // within its range only).
  ProgressModel progress_;
};

// The window's choices in the registry (HKEY_CURRENT_USER\Software\haoduan).
std::unique_ptr<ChoiceStore> registryChoiceStore();

// The system folder chooser (SHBrowseForFolderW, edit field, folders only,
// 新建文件夹), owned by `owner` and opened at `start` when that is a folder,
// with the program's other windows disabled while it is open.
std::wstring chooseFolder(HWND owner, const std::wstring& start);

}  // namespace haoduan::win32
