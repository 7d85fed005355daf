// The window's implementation of the Controls seam (app/controls.h).
//
// Any thread may call it. Each operation is carried out on the window thread
// by WindowDispatcher and has taken effect when it returns; called on the
// window thread it runs directly. Texts cross as GBK: the window thread
// converts between the jobs' GBK texts and the widgets' QStrings, so no
// QString (whose data Qt shares between copies) ever passes between threads.
//
// The bridge outlives the window when jobs still hold it: once the window is
// gone (or its event loop has ended) reads give empty texts, -1 or 0 and
// writes do nothing, and showMessage returns at once.
#pragma once

#include <QString>

#include "app/controls.h"
#include "app/message_turns.h"

class QMessageBox;
class QWidget;

namespace haoduan {

class MainWindow;

QString toQString(const Text& text);
Text toText(const QString& text);

class QtControls : public Controls {
 public:
  // turns: whose turn it is to show a message (the window's SharedState).
  QtControls(MainWindow* window, MessageTurns* turns) : window_(window), turns_(turns) {}

  // Window thread: the window is being destroyed.
  void detach() { window_ = nullptr; }

  Text editText(EditBox box) override;
  void setEditText(EditBox box, const Text& text) override;
  std::string editTextUtf8(EditBox box) override;
  void setEditTextUtf8(EditBox box, const std::string& utf8) override;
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
  void showMessage(const Text& text) override;
  bool askYesNo(const Text& question) override;

 private:
  // Shows a box in the jobs' turn and waits for it; the button that closed it.
  int showBox(const Text& text, bool question);
  // Runs f(window) on the window thread; fallback when there is no window.
  template <typename R, typename F>
  R onWindow(R fallback, F f);
  template <typename F>
  void onWindow(F f);

  MainWindow* window_;  // read and written on the window thread only
  MessageTurns* turns_;
};

// The text as a message box shows it: a space between a number and a
// Chinese word is a no-break space, so the two stay on one line.
QString keepNumbersWithTheirWords(const QString& text);

// The message box of showMessage (its text as keepNumbersWithTheirWords gives it): caption
// "信息：", the text, one OK button, no icon, no maximize button, wide enough for its caption in
// the title bar. A window given as parent keeps the box above it (the window manager's
// transient); the caller decides the modality.
QMessageBox* makeMessageBox(const QString& text, QWidget* parent = nullptr);

// The narrowest a message box gets: room in the title bar for the caption
// beside the window manager's icon and buttons.
int messageBoxMinimumWidth();

}  // namespace haoduan
