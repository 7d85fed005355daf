// What the window suites share: a window over its own shared state, ways to
// find its widgets and message boxes, and an event-pumping wait.
#pragma once

#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "gui/main_window.h"

namespace haoduan::test {

// Set by the test main: argv[0], for tests that start the binary again.
extern std::string gTestBinary;

// Pumps the window thread's events until pred holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

// The visible message boxes of showMessage, oldest first.
std::vector<QMessageBox*> openMessageBoxes();
// Clicks the box's OK button, as a user does.
void clickOk(QMessageBox* box);

// Picks an item of a combo box through its opened list, as a user does.
void pickFromList(QComboBox* combo, int row);
// Index of the item with that UTF-8 text, or -1.
int itemIndex(QComboBox* combo, const char* utf8);

// A window over its own state; waits for its jobs before it goes.
class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();
  SharedState state;
  std::unique_ptr<MainWindow> window;

  template <typename T>
  T* find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // Closes every message box until the window's jobs have all returned.
  bool finishJobs(int timeoutMs = 30000);
  // Picks 浙江省, then 杭州, through the opened lists, as a user does.
  void selectHangzhou();
  // 编辑框2's context menu, opened by a right click or the menu key; null
  // when it did not open.
  QMenu* openSegmentsMenu(bool keyboard = false);
};

}  // namespace haoduan::test
