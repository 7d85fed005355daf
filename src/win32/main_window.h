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
// A job's message is a box owned by the window and modal to it, shown on the
// window thread: the window is disabled while it is up, so no click or key
// reaches a control behind it. Messages come one at a time, in the order the
// jobs asked (SharedState::messageTurns), and never while the window shows a
// menu, dialog or box of its own; the job waits until its box is closed.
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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/controls.h"
#include "app/form_table.h"
#include "app/menu_actions.h"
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

// Where a job thread is about to ask something of the window.
enum class JobStep {
  control,  // a control operation (read or change a control)
  message,  // showMessage, before it waits for its turn
};
// Called on the job's thread at each JobStep, before the window is asked:
// tests hold a job there for as long as they need.
using JobGate = std::function<void(JobStep step)>;

class MainWindow : public Controls, private MenuActions {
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
  // Set before any job starts.
  void setJobGate(JobGate gate) { jobGate_ = std::move(gate); }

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
  // A "信息：" box owned by the window and modal to it. From a job thread:
  // after the messages asked for earlier have been closed, and once the
  // window shows no menu, dialog or box of its own; returns when the box is
  // closed. On the window thread (the answer to the user's own action): at
  // once. Returns at once when the window is closing or gone.
  void showMessage(const Text& text) override;
  // The same box with 是 and 否 (否 the default); true for 是. 否 when the
  // window is closing or gone.
  bool askYesNo(const Text& question) override;

  // Puts back the province, city and folder of the last run from `store`
  // and keeps them there when the window closes. Without a store the window
  // starts as the form draws it and keeps nothing.
  void rememberChoicesIn(std::unique_ptr<ChoiceStore> store);
  // The tip of 编辑框1 (for tests).
  std::wstring pathTipText() const;

  // The event handlers.
  std::shared_ptr<Controls> asControls();
  // Every click starts one more harvest.
  void onFetchClicked();
  // Starts a generation unless one is running; a generation runs until its
  // job has ended, its message closed included.
  void onGenerateClicked();
  void onChooseFolderClicked();

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Every message the window thread takes from its queue, in any loop
  // (a box's, a dialog's): see guardInput.
  static LRESULT CALLBACK inputHook(int code, WPARAM wParam, LPARAM lParam);
  // While the window is disabled (a box or dialog of its own is up), a
  // click or key meant for it or a control goes nowhere, and a key goes to
  // the box or dialog instead.
  void guardInput(MSG& message);
  // The box or dialog of its own that is up (a visible, enabled window of
  // the window thread that the window owns), or null.
  HWND ownedPopup() const;
  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void addPathTip();
  // Places the controls and sets their fonts for dpi_.
  void layOut();
  void moveFocus(bool forward);
  // Makes a closed combo box `height` pixels tall.
  static void fitClosedHeight(HWND combo, int height);
  // Puts 标签1's text on 编辑框1's text line.
  void alignPathLabel();
  int scaled(int pixels) const;
  // Runs f on the window thread and returns when it has run (a job passes
  // the gate first).
  void onWindow(const std::function<void()>& f);
  // The same without the gate.
  void sendToWindow(const std::function<void()>& f);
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
  // The segments on the last line of text (what a box holds before a point).
  static int segmentsOnLastLineOf(const std::wstring& text);
  // Ctrl+V and 粘贴 in 编辑框2: the clipboard's text in short lines, as one
  // edit that undo takes back.
  void pasteSegments();
  // What the menu's items do is app/menu_actions'; these are the window's part.
  void editBox(MenuAction action) override;
  Text segmentBoxText() override;
  void replaceSegmentBox(const Text& text) override;
  void showInfo(const Text& text) override;
  bool askPrefixes(const Text& label, Text* typed) override;
  void showLookup() override;
  void showSegmentData() override;
  void showAbout() override;
  // The menu's dialogs; through the tests' runner when set.
  TextDialogResult runDialog(const TextDialogSpec& spec);

  SharedState& state_;
  WindowJobs jobs_{state_};
  HWND hwnd_ = nullptr;
  DWORD windowThread_ = 0;
  HHOOK inputHook_ = nullptr;
  std::array<HWND, kControlCount> controls_{};
  HFONT listFont_ = nullptr;
  HFONT guiFont_ = nullptr;  // the default GUI font grown for dpi_ (null at 96 dpi)
  int dpi_ = 96;
  std::atomic<bool> closing_{false};  // WM_CLOSE has come: the program is ending
  // The window is going: jobs waiting to show a message return.
  void letJobsGo();
  // How many menus, dialogs and boxes the window thread has open, one inside
  // another; jobs wait with their messages until it is 0.
  class ModalScope {
   public:
    explicit ModalScope(MainWindow& window);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    MainWindow& window_;
  };
  std::mutex modalMutex_;
  std::condition_variable modalEnded_;
  int modalDepth_ = 0;
  // A job's box of `type` (MB_OK, MB_YESNO…) in its turn, as showMessage
  // says; its answer, 0 when none was shown.
  int jobBox(const Text& text, UINT type);
  // The "信息：" box, owned by the window; window thread.
  int showBox(const std::wstring& text, UINT type);
  // Generation jobs started here whose job has not ended (their controls
  // are still held).
  std::shared_ptr<std::atomic<int>> generationJobs_ = std::make_shared<std::atomic<int>>(0);
  JobGate jobGate_;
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
// Called in the folder chooser once it has listed its first level, before
// it is asked to select the start folder; `attempt` counts the choosers
// opened for one call from 0. Tests use it.
using ChooserHook = std::function<void(HWND chooser, int attempt)>;

// The system folder chooser (SHBrowseForFolderW, edit field, folders only,
// 新建文件夹), owned by `owner` and opened at `start` when that is a folder,
// with the program's other windows disabled while it is open. When the
// chooser cannot find `start` in its tree, a new one is opened unseen (two
// more at most), then the nearest folder above `start` that it finds is
// selected.
std::wstring chooseFolder(HWND owner, const std::wstring& start, const ChooserHook& hook = nullptr);

}  // namespace haoduan::win32
