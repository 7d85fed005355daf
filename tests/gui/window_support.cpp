#include "window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace haoduan::test {

std::string gTestBinary;

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
  return true;
}

std::vector<QMessageBox*> openMessageBoxes() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->isVisible()) boxes.push_back(box);
  }
  return boxes;
}

void clickOk(QMessageBox* box) {
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  ok->click();
}

void pickFromList(QComboBox* combo, int row) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(combo->model()->index(row, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

int itemIndex(QComboBox* combo, const char* utf8) {
  return combo->findText(QString::fromUtf8(utf8), Qt::MatchExactly);
}

WindowFixture::WindowFixture() : window(std::make_unique<MainWindow>(state)) {
  window->show();
}

WindowFixture::~WindowFixture() {
  finishJobs();
  window.reset();
}

bool WindowFixture::finishJobs(int timeoutMs) {
  return waitUntil(
      [&] {
        for (QMessageBox* box : openMessageBoxes()) box->button(QMessageBox::Ok)->click();
        return window->runningJobs() == 0;
      },
      timeoutMs);
}

}  // namespace haoduan::test
