// Steering the window's jobs through the real window, offscreen: stopping a
// harvest or a generation from 编辑框2's menu, the title while a page is
// waited for, the disk-space question, Return on a button, Tab in the
// lookup dialog, and the choices kept between starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/segment_menu.h"
#include "gui/segment_edit.h"
#include "support/hostile_server.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "window_support.h"

namespace haoduan {
namespace {

using test::WindowFixture;

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

class WindowSteeringTest : public ::testing::Test, public WindowFixture {
 protected:
  QMenu* openMenu() { return openSegmentsMenu(); }
  QAction* menuItem(QMenu* menu, const char* objectName) {
    for (QAction* a : menu->actions()) {
      if (a->objectName() == QLatin1String(objectName)) return a;
    }
    return nullptr;
  }
  // Whether the item is enabled now, and, when `click`, clicks it.
  bool menuItemEnabled(const char* objectName, bool click = false) {
    QMenu* menu = openMenu();
    EXPECT_NE(menu, nullptr);
    if (menu == nullptr) return false;
    QAction* action = menuItem(menu, objectName);
    EXPECT_NE(action, nullptr) << objectName;
    const bool on = action != nullptr && action->isEnabled();
    if (click && on) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    } else {
      menu->close();
    }
    test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
    QCoreApplication::sendPostedEvents();
    return on;
  }
};

// A harvest that waits on a page that never answers: the title says which
// page and for how long, 停止获取号码段 ends it, and the box keeps what came.
TEST_F(WindowSteeringTest, AWaitingHarvestShowsInTheTitleAndStopsFromTheMenu) {
  test::HostileServer site;
  test::serveHarvestThatWaits(site, 2);
  window->setSiteRoot(Text(site.url("/")));
  selectHangzhou();
  EXPECT_FALSE(menuItemEnabled("stopHarvestAction"));
  find<QPushButton>("fetchButton")->click();
  ASSERT_TRUE(test::waitUntil([&] { return site.requestsTo("//haoduan/139/hangzhou.htm") == 1; }));
  // The title tells the wait as it grows (the timer ticks twice a second).
  ASSERT_TRUE(
      test::waitUntil([&] { return window->windowTitle().contains(u("，已等 1 秒")); }, 10000))
      << window->windowTitle().toStdString();
  EXPECT_TRUE(window->windowTitle().startsWith(
      u("墨舟全国手机号生成器  本软件免费使用 — 正在获取号码段：杭州，第 2/2 页")))
      << window->windowTitle().toStdString();
  EXPECT_FALSE(menuItemEnabled("stopGenerationAction"));
  ASSERT_TRUE(menuItemEnabled("stopHarvestAction", true));
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }, 30000));
  EXPECT_TRUE(test::openMessageBoxes().front()->text().startsWith(u("已停止获取号码段：")))
      << test::openMessageBoxes().front()->text().toStdString();
  EXPECT_EQ(find<SegmentEdit>("segmentsEdit")->wholeText(), u("1300500 1300501 "));
  ASSERT_TRUE(finishJobs());
  ASSERT_TRUE(test::waitUntil(
      [&] { return window->windowTitle() == u("墨舟全国手机号生成器  本软件免费使用"); }, 5000));
}

// A generation held before its first block (by the disk check, which the
// test answers only once it has clicked 停止生成): it stops at a whole block
// and says how far it got.
TEST_F(WindowSteeringTest, AGenerationStopsFromTheMenu) {
  test::TempDir dir;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, released = false;
  state.freeSpace = [&](const std::string&) {
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return -1LL;
  };
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  find<QPushButton>("chooseButton")->click();
  window->controls().setEditText(EditBox::segments, "1300571 1300572 1300573 ");
  find<QPushButton>("generateButton")->click();
  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return held;
  }));
  EXPECT_FALSE(menuItemEnabled("stopHarvestAction"));
  ASSERT_TRUE(menuItemEnabled("stopGenerationAction", true));
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  EXPECT_EQ(test::openMessageBoxes().front()->text().replace(QChar::Nbsp, u' '),
            u("已停止写出：已完整写出 0 / 3 个号码段，没有写到一半的号码段。\n文件：") +
                QString::fromStdString(dir.path()) + u("/直辖市_全部.txt"));
  ASSERT_TRUE(finishJobs());
}

// Too little disk: a question with 是 and 否, 否 the default (Return answers
// it), and nothing is written.
TEST_F(WindowSteeringTest, TooLittleDiskAsksFirstAndReturnAnswersNo) {
  test::TempDir dir;
  state.freeSpace = [](const std::string&) { return 100000LL; };
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  find<QPushButton>("chooseButton")->click();
  window->controls().setEditText(EditBox::segments, "1300571 1300572 ");
  find<QPushButton>("generateButton")->click();
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  QMessageBox* ask = test::openMessageBoxes().front();
  EXPECT_EQ(ask->text().replace(QChar::Nbsp, u' '),
            u("磁盘剩余 100 KB，写出约需 260 KB。仍然写出吗？"));
  ASSERT_NE(ask->button(QMessageBox::Yes), nullptr);
  EXPECT_EQ(ask->button(QMessageBox::Yes)->text(), u("是"));
  EXPECT_EQ(ask->defaultButton(), ask->button(QMessageBox::No));
  QTest::keyClick(ask, Qt::Key_Return);
  // The next box may reuse the question's memory: it is told by its text.
  ASSERT_TRUE(test::waitUntil([&] {
    auto boxes = test::openMessageBoxes();
    return boxes.size() == 1 && boxes.front()->text().startsWith(u("没有写出："));
  }));
  ASSERT_TRUE(finishJobs());
  EXPECT_FALSE(std::filesystem::exists(test::pathOf(dir.path() + "/直辖市_全部.txt")));
}

// Return on a button that has the focus presses it, as Space does.
TEST_F(WindowSteeringTest, ReturnPressesTheFocusedButton) {
  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  auto* choose = find<QPushButton>("chooseButton");
  choose->setFocus();
  QTest::keyClick(choose, Qt::Key_Return);
  EXPECT_EQ(find<QLineEdit>("pathEdit")->text(), QString::fromStdString(dir.path()) + u'/');
  window->controls().setEditText(EditBox::segments, "1300571 ");
  auto* generate = find<QPushButton>("generateButton");
  generate->setFocus();
  QTest::keyClick(generate, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  EXPECT_TRUE(test::openMessageBoxes().front()->text().startsWith(u("写出完毕！")));
  ASSERT_TRUE(finishJobs());
  EXPECT_EQ(find<QLineEdit>("pathEdit")->toolTip(), u("点“选择”更换文件夹"));
}

// In the lookup dialog Tab moves on instead of typing a tab.
TEST_F(WindowSteeringTest, TabMovesOnInTheLookupDialog) {
  bool checked = false;
  window->setDialogRunner([&](QDialog& dialog) {
    if (dialog.objectName() != QLatin1String("lookupDialog")) return int(QDialog::Rejected);
    dialog.show();
    auto* input = dialog.findChild<QPlainTextEdit*>(QStringLiteral("lookupInput"));
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("13805718888"));
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->toPlainText(), u("13805718888"));
    EXPECT_NE(QApplication::focusWidget(), input);
    checked = true;
    return int(QDialog::Rejected);
  });
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  QAction* lookup = menuItem(menu, "lookupAction");
  ASSERT_NE(lookup, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(lookup).center());
  ASSERT_TRUE(test::waitUntil([&] { return checked; }, 5000));
}

// A folder whose name GBK cannot spell is taken: 编辑框1 shows it and the
// file is written there.
TEST_F(WindowSteeringTest, AFolderGbkCannotSpellIsWrittenTo) {
  test::TempDir dir;
  const std::string folder = dir.path() + "/출력";
  std::filesystem::create_directory(test::pathOf(folder));
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(folder); });
  find<QPushButton>("chooseButton")->click();
  EXPECT_EQ(find<QLineEdit>("pathEdit")->text(), QString::fromStdString(folder + "/"));
  window->controls().setEditText(EditBox::segments, "1300571 ");
  find<QPushButton>("generateButton")->click();
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  EXPECT_TRUE(test::openMessageBoxes().front()->text().startsWith(u("写出完毕！")));
  ASSERT_TRUE(finishJobs());
  EXPECT_EQ(std::filesystem::file_size(test::pathOf(folder + "/直辖市_全部.txt")), 130000u);
}

class MemoryStore : public ChoiceStore {
 public:
  explicit MemoryStore(std::map<std::string, std::string>* values) : values_(values) {}
  std::string get(const char* key) override { return (*values_)[key]; }
  void set(const char* key, const std::string& utf8) override { (*values_)[key] = utf8; }

 private:
  std::map<std::string, std::string>* values_;
};

// The province, city and folder come back at the next start.
TEST(WindowChoices, KeptAtCloseAndPutBackAtTheNextStart) {
  test::TempDir dir;
  std::map<std::string, std::string> stored;
  {
    WindowFixture first;
    first.window->rememberChoicesIn(std::make_unique<MemoryStore>(&stored));
    EXPECT_EQ(first.find<QComboBox>("provinceCombo")->currentText(), u("直辖市"));
    auto* province = first.find<QComboBox>("provinceCombo");
    test::pickFromList(province, test::itemIndex(province, "浙江省"));
    auto* city = first.find<QComboBox>("cityCombo");
    ASSERT_TRUE(test::waitUntil([&] { return test::itemIndex(city, "宁波,ningbo") > 0; }));
    test::pickFromList(city, test::itemIndex(city, "宁波,ningbo"));
    first.window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
    first.find<QPushButton>("chooseButton")->click();
    first.window->close();
  }
  EXPECT_EQ(stored["province"], "浙江省");
  WindowFixture second;
  second.window->rememberChoicesIn(std::make_unique<MemoryStore>(&stored));
  EXPECT_EQ(second.find<QComboBox>("provinceCombo")->currentText(), u("浙江省"));
  EXPECT_EQ(second.find<QComboBox>("cityCombo")->currentText(), u("宁波,ningbo"));
  EXPECT_EQ(second.find<QLineEdit>("pathEdit")->text(), QString::fromStdString(dir.path()) + u'/');
}

}  // namespace
}  // namespace haoduan
