// The context menu of 编辑框2 (right click or the menu key) and the small
// dialogs it opens. The standard edit items come first, then the segment
// filters, the number lookup, the segment data and 关于; what each item does
// to the text is app/segment_menu's, this class only shows it.
//
// Dialogs open through a DialogRunner and files are chosen through a
// FileChooser, so tests can answer both without a user.
//
// Window thread only.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/menu_actions.h"
#include "app/segment_menu.h"

class QMenu;
class QPlainTextEdit;
class QLabel;
class QPushButton;
class QTimer;

namespace haoduan {

class SegmentEdit;
struct SharedState;
class WindowJobs;

// Shows a dialog modally and gives its result (QDialog::exec by default).
using DialogRunner = std::function<int(QDialog& dialog)>;
// Asks for a file to open; empty when the user cancelled.
using FileChooser = std::function<QString(QWidget* parent)>;

// 查询号码归属地: numbers pasted on the left, one answer line per number on
// the right (number, province, city, carrier, tab-separated), as the input
// changes.
class LookupDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LookupDialog(QWidget* parent = nullptr);
  // Answers the input now rather than after the typing pause.
  void lookUpNow();

 private:
  QPlainTextEdit* input_;
  QPlainTextEdit* result_;
  QTimer* pause_;
};

// 号段数据: the data in use, with importing a file, updating it from the
// web (the address asked here; the update itself runs as a window job once
// the dialog has closed: updateUrl()) and going back to the built-in data.
class SegmentDataDialog : public QDialog {
  Q_OBJECT

 public:
  // changesAllowed: false while a job runs (a job may be reading the data).
  SegmentDataDialog(bool changesAllowed, DialogRunner runner, FileChooser chooser,
                    QWidget* parent = nullptr);

 private:
  void onImportClicked();
  void onUpdateClicked();
  void onResetClicked();
  void showOutcome(const DataChange& change);

  DialogRunner runner_;
  FileChooser chooser_;
  QLabel* summary_;
  QPushButton* reset_ = nullptr;
  bool changesAllowed_ = false;
  std::string updateUrl_;

 public:
  // The address to update from, when the dialog was closed by 开始更新;
  // else empty.
  const std::string& updateUrl() const { return updateUrl_; }
};

class SegmentsMenu : public QObject, private MenuActions {
  Q_OBJECT

 public:
  // jobs: the window's, which the menu asks what runs and stops.
  SegmentsMenu(SegmentEdit* edit, SharedState& state, WindowJobs& jobs);

  void setDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }
  void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  // What the menu's own jobs (the data update) read and write.
  void setJobControls(std::shared_ptr<Controls> controls) { controls_ = std::move(controls); }

  // Opens the menu at a global position (it closes by itself).
  void popup(const QPoint& globalPos);

 private:
  QMenu* build();
  static bool isEditAction(MenuAction action);
  static QKeySequence shortcutOf(MenuAction action);
  // What the items do is app/menu_actions'; these are the window's part.
  void editBox(MenuAction action) override;
  Text segmentBoxText() override;
  void replaceSegmentBox(const Text& text) override;
  void showInfo(const Text& text) override;
  bool askPrefixes(const Text& label, Text* typed) override;
  void showLookup() override;
  void showSegmentData() override;
  void showAbout() override;
  // Where the NOTICE file with the data's sources and terms is.
  static QString noticePlace();

  SegmentEdit* edit_;
  SharedState& state_;
  WindowJobs& jobs_;
  DialogRunner runner_;
  FileChooser chooser_;
  std::shared_ptr<Controls> controls_;
};

// The real file chooser for 导入新的号段数据….
QString chooseSegmentDataFile(QWidget* parent);

}  // namespace haoduan
