// MainWindow: the program's one window, its ten controls and its events.
//
// The controls are built from the form table (app/form_table.h), whose
// romanised names are the widgets' object names; tests find them by those.
//
// Window thread only, apart from controls(), whose operations any thread may
// call. Every click of 按钮1 starts a harvest job and every accepted click of
// 按钮2 a generation job, each on a detached thread that uses the window only
// through controls().
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <memory>

#include "app/controls.h"
#include "app/form_table.h"
#include "app/progress_model.h"
#include "app/remembered_choices.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "gui/folder_chooser.h"
#include "gui/segments_menu.h"
#include "text/text.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QPushButton;

namespace haoduan {

class QtControls;
class SegmentEdit;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // The client area the form's outer size leaves inside the frame it was
  // drawn for (3-pixel borders, a 26-pixel caption); the window manager puts
  // a frame of its own around it.
  static constexpr int kClientWidth = kWindowOuterWidth - 2 * 3;
  static constexpr int kClientHeight = kWindowOuterHeight - 26 - 3;

  // Creates the controls and fills the province and city lists. The window
  // is not shown yet. state must outlive every job the window starts.
  explicit MainWindow(SharedState& state, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The control operations for jobs; any thread.
  Controls& controls();

  // Moves the window, frame included, to the middle of its screen.
  void centreOnScreen();
  // Shows the window centred. A window manager puts its frame around the
  // window only after it is shown, so the window is centred again as soon
  // as the frame is known.
  void showCentred();
  // The top-left corner of a frame of that size centred on that screen.
  static QPoint centredTopLeft(const QRect& screen, const QSize& frame);

  // For tests: another segment site root (the program always uses the
  // public site), and an answer to the folder chooser.
  void setSiteRoot(const Text& root);
  void setFolderChooser(FolderChooser chooser);
  // The folder the chooser of 选择 opens at.
  QString chooserStartFolder() const;
  // For tests: answers to the dialogs of 编辑框2's menu and its file chooser.
  void setDialogRunner(DialogRunner runner);
  void setDataFileChooser(FileChooser chooser);
  // Puts back the province, city and folder of the last run from `store`
  // and keeps them there when the window closes. Without a store the window
  // starts as the form draws it and keeps nothing.
  void rememberChoicesIn(std::unique_ptr<ChoiceStore> store);

  // For tests: jobs started by this window whose routine has not returned yet.
  int runningJobs() const { return jobs_.running(); }

  // Window-thread halves of the control operations (used by QtControls).
  QString editText(EditBox box) const;
  void setEditText(EditBox box, const QString& text);
  void appendSegments(const QString& text);
  QComboBox* combo(ComboBox box) const;
  int progressMaximum(ProgressBar bar) const;
  void setProgressMaximum(ProgressBar bar, int value);
  int progressPosition(ProgressBar bar) const;
  void setProgressPosition(ProgressBar bar, int value);

 signals:
  // The user closed the window.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void onProvinceActivated();
  void onFetchClicked();
  void onGenerateClicked();
  void onChooseFolderClicked();
  // The title with what the harvests are waiting for (the form's title when none runs).
  void showActivity();
  QProgressBar* bar(ProgressBar which) const;
  // The widget of a row of the form table, with what only Qt needs.
  QWidget* makeControl(const FormControl& f);
  // While the frame is not known yet: centres again when the frame size
  // differs from the one last centred.
  void centreOnceFramed();
  void showBar(ProgressBar which);

  SharedState& state_;
  std::shared_ptr<QtControls> bridge_;
  std::unique_ptr<ChoiceStore> choices_;
  WindowJobs jobs_{state_};
  FolderChooser chooser_;
  QSize centredFrame_;            // the frame size the window was last centred with
  QTimer* frameWatch_ = nullptr;  // runs until the frame is known
  QTimer* activityTimer_ = nullptr;

  std::array<QWidget*, kControlCount> widgets_{};  // by controlIndex
  QComboBox* provinceCombo_ = nullptr;
  QComboBox* cityCombo_ = nullptr;
  QPushButton* fetchButton_ = nullptr;
  QPushButton* generateButton_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  SegmentEdit* segmentsEdit_ = nullptr;
  SegmentsMenu* segmentsMenu_ = nullptr;
  QProgressBar* outerProgress_ = nullptr;
  QProgressBar* innerProgress_ = nullptr;

  // What was last written to each bar (outer, inner): the bar itself can only
  // show values within its range, but reads give back what was written.
  ProgressModel progress_;
};

// The font of 组合框1, 组合框3 and 编辑框2: 微软雅黑 at 12 pixels, normal
// weight, falling back to an installed CJK sans face.
QFont listFont();

}  // namespace haoduan
