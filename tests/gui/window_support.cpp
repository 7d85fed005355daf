#include "window_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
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

void WindowFixture::selectHangzhou() {
  auto* province = find<QComboBox>("provinceCombo");
  auto* city = find<QComboBox>("cityCombo");
  pickFromList(province, itemIndex(province, "浙江省"));
  ASSERT_TRUE(waitUntil([&] { return itemIndex(city, "杭州,hangzhou") > 0; }));
  pickFromList(city, itemIndex(city, "杭州,hangzhou"));
  ASSERT_EQ(city->currentText(), QString::fromUtf8("杭州,hangzhou"));
}

QMenu* WindowFixture::openSegmentsMenu(bool keyboard) {
  auto* edit = find<QPlainTextEdit>("segmentsEdit");
  edit->setFocus();
  if (keyboard) {
    QTest::keyClick(edit, Qt::Key_Menu);
  } else {
    const QPoint at(40, 30);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &event);
  }
  QMenu* menu = nullptr;
  waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
  return menu;
}

}  // namespace haoduan::test
