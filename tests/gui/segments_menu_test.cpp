// The context menu of 编辑框2, driven as a user drives it: opened with the
// right button or the menu key, items clicked in the menu, dialogs answered
// through the window's dialog runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <deque>

#include "app/segment_menu.h"
#include "gui/qt_controls.h"
#include "gui/segment_edit.h"
#include "haoduan/version.h"
#include "offline/segment_data.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "offline/segment_update.h"
#include "support/hostile_server.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "window_support.h"

namespace haoduan {
namespace {

using test::WindowFixture;

class SegmentsMenuTest : public ::testing::Test, public WindowFixture {
 protected:
  SegmentsMenuTest() {
    window->setDialogRunner([this](QDialog& dialog) { return answer(dialog); });
    edit = find<SegmentEdit>("segmentsEdit");
  }

  // Every dialog the menu opens: its name and, for a message box, its text.
  // A queued answer acts on the dialog first (fills it in, clicks in it).
  int answer(QDialog& dialog) {
    QString seen = dialog.objectName();
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
      seen += ": " + QString(box->text()).replace(QChar::Nbsp, u' ');
    }
    dialogs.push_back(seen);
    if (answers.empty()) return QDialog::Rejected;
    auto next = std::move(answers.front());
    answers.pop_front();
    return next(dialog);
  }

  QMenu* openMenu(bool keyboard = false) { return openSegmentsMenu(keyboard); }

  static QAction* item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
    }
    return nullptr;
  }

  // Clicks through the menu: "只保留运营商/电信" opens the submenu first.
  void choose(const char* path, bool keyboard = false) {
    QMenu* menu = openMenu(keyboard);
    ASSERT_NE(menu, nullptr);
    const QStringList steps = QString::fromUtf8(path).split(u'/');
    for (qsizetype i = 0; i < steps.size(); ++i) {
      QAction* action = item(menu, steps[i]);
      ASSERT_NE(action, nullptr) << path;
      ASSERT_TRUE(action->isEnabled()) << path;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      if (action->menu() != nullptr) {
        menu = action->menu();
        ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }, 5000)) << path;
      }
    }
    test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
    // The item acts once the menu has closed.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }

  bool enabled(const char* path) {
    QMenu* menu = openMenu();
    bool on = false;
    for (const QString& step : QString::fromUtf8(path).split(u'/')) {
      QAction* action = menu != nullptr ? item(menu, step) : nullptr;
      if (action == nullptr) break;
      on = action->isEnabled();
      menu = action->menu();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    return on;
  }

  QString box() const { return edit->wholeText(); }
  QString lastDialog() const { return dialogs.empty() ? QString() : dialogs.back(); }

  SegmentEdit* edit = nullptr;
  std::vector<QString> dialogs;
  std::deque<std::function<int(QDialog&)>> answers;
};

QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

TEST_F(SegmentsMenuTest, RightClickAndMenuKeyOpenTheSameMenu) {
  const QStringList expected = {
      u("撤销"),           QString(),         u("剪切"),
      u("复制"),           u("粘贴"),         u("删除"),
      QString(),           u("全选"),         QString(),
      u("停止获取号码段"), u("停止生成"),     u("停止更新号段数据"),
      QString(),           u("只保留运营商"), u("去掉重复的号码段"),
      u("只保留开头为…"),  QString(),         u("查询号码归属地…"),
      u("号段数据…"),      u("关于"),
  };
  for (bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "menu key" : "right click");
    QMenu* menu = openMenu(keyboard);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString() : a->text());
    EXPECT_EQ(texts, expected);
    QMenu* carriers = item(menu, u("只保留运营商"))->menu();
    ASSERT_NE(carriers, nullptr);
    QStringList names;
    for (QAction* a : carriers->actions()) names << a->text();
    EXPECT_EQ(names, (QStringList{u("移动"), u("联通"), u("电信"), u("广电"), u("虚拟运营商")}));
    menu->close();
  }
}

TEST_F(SegmentsMenuTest, CarrierFiltersRewriteTheBoxAndUndoBringsItBack) {
  const QString before = u("1380571 1300360\n1890571 1920571 1703571 1380572 ");
  const struct {
    const char* item;
    const char* kept;
    int removed;
  } cases[] = {
      {"只保留运营商/移动", "1380571 1380572 ", 4}, {"只保留运营商/联通", "1300360 ", 5},
      {"只保留运营商/电信", "1890571 ", 5},         {"只保留运营商/广电", "1920571 ", 5},
      {"只保留运营商/虚拟运营商", "1703571 ", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    edit->setWholeText(before);
    choose(c.item);
    EXPECT_EQ(box(), u(c.kept));
    const int kept = static_cast<int>(u(c.kept).count(u' '));
    EXPECT_EQ(lastDialog(), QStringLiteral("messageBox: ") + u("可以生成：") +
                                QString::number(kept * 10000) + u("个号码！\n去掉了 ") +
                                QString::number(c.removed) + u(" 个号码段，留下 ") +
                                QString::number(kept) + u(" 个。"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box(), before);
  }
}

TEST_F(SegmentsMenuTest, DuplicatesAndPrefixes) {
  edit->setWholeText(u("1380571 1390571 1380571 1890571 1390571 "));
  choose("去掉重复的号码段");
  EXPECT_EQ(box(), u("1380571 1390571 1890571 "));
  EXPECT_TRUE(lastDialog().contains(u("可以生成：30000个号码！\n去掉了 2 个号码段")));

  // The prefix dialog, answered from the keyboard as a user types it.
  answers.push_back([](QDialog& dialog) {
    auto* input = qobject_cast<QInputDialog*>(&dialog);
    input->setTextValue(u("139 189"));
    return int(QDialog::Accepted);
  });
  choose("只保留开头为…", true);
  EXPECT_EQ(box(), u("1390571 1890571 "));
  EXPECT_EQ(dialogs[dialogs.size() - 2], u("prefixDialog"));

  // A bad prefix opens the dialog again with the text as typed and what is
  // wrong; a right one then goes through.
  QString typedAgain, labelAgain;
  answers.push_back([](QDialog& dialog) {
    qobject_cast<QInputDialog*>(&dialog)->setTextValue(u("13"));
    return int(QDialog::Accepted);
  });
  answers.push_back([&](QDialog& dialog) {
    auto* input = qobject_cast<QInputDialog*>(&dialog);
    typedAgain = input->textValue();
    labelAgain = input->labelText();
    input->setTextValue(u("189"));
    return int(QDialog::Accepted);
  });
  size_t shown = dialogs.size();
  choose("只保留开头为…");
  EXPECT_EQ(typedAgain, u("13"));
  EXPECT_TRUE(labelAgain.contains(u("号段前缀“13”不对：应为 3 到 7 位数字")))
      << labelAgain.toStdString();
  EXPECT_EQ(dialogs[shown], u("prefixDialog"));
  EXPECT_EQ(dialogs[shown + 1], u("prefixDialog"));
  EXPECT_EQ(box(), u("1890571 "));
  // Cancelling does nothing.
  shown = dialogs.size();
  choose("只保留开头为…");
  EXPECT_EQ(dialogs.size(), shown + 1);  // the prefix dialog only
  EXPECT_EQ(box(), u("1890571 "));
}

TEST_F(SegmentsMenuTest, StandardEditItems) {
  edit->setWholeText(u("1380571 1390571 "));
  EXPECT_FALSE(enabled("复制"));
  choose("全选");
  EXPECT_TRUE(edit->textCursor().hasSelection());
  choose("复制");
  EXPECT_EQ(QApplication::clipboard()->text(), u("1380571 1390571 "));
  choose("剪切");
  EXPECT_EQ(box(), QString());
  choose("粘贴");
  choose("粘贴");
  EXPECT_EQ(box(), u("1380571 1390571 1380571 1390571 "));
  choose("全选");
  choose("删除");
  EXPECT_EQ(box(), QString());
  choose("撤销");
  EXPECT_EQ(box(), u("1380571 1390571 1380571 1390571 "));
}

TEST_F(SegmentsMenuTest, FiltersAreGreyedOutWhileAJobRuns) {
  test::TempDir folder;
  window->setEditText(EditBox::path, QString::fromStdString(folder.path() + "/"));
  edit->setWholeText(u("1380571 "));
  ASSERT_TRUE(enabled("去掉重复的号码段"));
  // A generation job waits in its message box until the user closes it.
  find<QPushButton>("generateButton")->click();
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  for (const char* path :
       {"只保留运营商", "只保留运营商/移动", "去掉重复的号码段", "只保留开头为…"}) {
    EXPECT_FALSE(enabled(path)) << path;
  }
  for (const char* path : {"查询号码归属地…", "号段数据…", "关于", "全选"}) {
    EXPECT_TRUE(enabled(path)) << path;
  }
  ASSERT_TRUE(finishJobs());
  EXPECT_TRUE(enabled("只保留运营商/移动"));
}

TEST_F(SegmentsMenuTest, LookupDialogAnswersBesideEachNumber) {
  QString result;
  answers.push_back([&](QDialog& dialog) {
    dialog.findChild<QPlainTextEdit*>("lookupInput")
        ->setPlainText(u("13805718888\n\n1234\n+86 130-0360-1234"));
    EXPECT_TRUE(test::waitUntil([&] {
      return !dialog.findChild<QPlainTextEdit*>("lookupResult")->toPlainText().isEmpty();
    }));
    dialog.findChild<QPushButton*>("copyResultButton")->click();
    result = dialog.findChild<QPlainTextEdit*>("lookupResult")->toPlainText();
    return int(QDialog::Rejected);
  });
  choose("查询号码归属地…");
  EXPECT_EQ(lastDialog(), u("lookupDialog"));
  EXPECT_EQ(result, toQString(lookupNumbersText(gbk("13805718888\n\n1234\n+86 130-0360-1234"))));
  const QStringList lines = result.split(u'\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[0].startsWith(u("13805718888\t浙江省\t杭州\t中国移动")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[2].startsWith(u("1234\t错误："))) << lines[2].toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), result);
}

// 从网上更新… asks for the address (the data's own offered), closes the
// dialog and runs the download as a job of the window; the data in use is
// the new one when it ends, and 进度条1 is empty again.
TEST_F(SegmentsMenuTest, UpdateFromTheWebRunsAsAWindowJob) {
  test::TempDir home;
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  reloadSegmentData();
  SegmentTable table = builtInSegmentTable();
  table.year = 2026;
  table.month = 11;
  test::HostileServer site;
  site.on("/phone.dat", test::hostile::ok(writePhoneDat(table)));

  QString offered;
  bool closed = false;
  answers.push_back([&](QDialog& dialog) {
    dialog.show();
    answers.push_back([&](QDialog& ask) {
      auto* input = qobject_cast<QInputDialog*>(&ask);
      if (input == nullptr) return int(QDialog::Rejected);
      offered = input->textValue();
      input->setTextValue(QString::fromStdString(" " + site.url("/phone.dat") + " "));
      return int(QDialog::Accepted);
    });
    dialog.findChild<QPushButton*>("updateDataButton")->click();
    closed = !dialog.isVisible();
    return dialog.result();
  });
  choose("号段数据…");
  EXPECT_EQ(offered, QString::fromUtf8(kSegmentDataUrl));
  EXPECT_TRUE(closed);
  ASSERT_GE(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1], u("updateUrlDialog"));
  ASSERT_TRUE(finishJobs());
  const SegmentDataInfo info = segmentDataInfo();
  EXPECT_EQ(info.year * 100 + info.month, 202611);
  EXPECT_EQ(find<QProgressBar>("outerProgress")->value(), 0);
  resetSegmentData();
}

TEST_F(SegmentsMenuTest, SegmentDataAndAbout) {
  // The user's data folder of this test, and a newer data file to import:
  // the built-in data as of June.
  test::TempDir home;
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  reloadSegmentData();
  SegmentTable table = builtInSegmentTable();
  table.month = 6;
  const std::string file = home.path() + "/phone.dat";
  test::writeFile(file, writePhoneDat(table));
  window->setDataFileChooser([&](QWidget*) { return QString::fromStdString(file); });

  QString before, imported, reset;
  bool resetBefore = true, resetAfter = false;
  answers.push_back([&](QDialog& dialog) {
    dialog.show();  // as exec shows it: the clicks come while it is up
    auto* summary = dialog.findChild<QLabel*>("segmentDataSummary");
    auto* resetButton = dialog.findChild<QPushButton*>("resetDataButton");
    before = summary->text();
    resetBefore = resetButton->isEnabled();  // nothing to go back from yet
    dialog.findChild<QPushButton*>("importDataButton")->click();
    imported = summary->text();
    // Every line of the longer summary shows: the dialog grew to it.
    EXPECT_GE(summary->height(), summary->heightForWidth(summary->width()));
    resetAfter = resetButton->isEnabled();
    // The question before the import is deleted: first 取消, then 确定.
    resetButton->click();
    EXPECT_EQ(summary->text(), imported);
    answers.push_back([](QDialog&) { return int(QMessageBox::Ok); });
    resetButton->click();
    reset = summary->text();
    return int(QDialog::Rejected);
  });
  choose("号段数据…");
  EXPECT_TRUE(before.contains(QString::fromStdString(segmentDataLabel()))) << before.toStdString();
  EXPECT_TRUE(before.contains(u("（内置）"))) << before.toStdString();
  EXPECT_TRUE(imported.contains(u("6 月"))) << imported.toStdString();
  EXPECT_TRUE(imported.contains(u("导入自"))) << imported.toStdString();
  EXPECT_EQ(reset, before);
  EXPECT_FALSE(resetBefore);
  EXPECT_TRUE(resetAfter);
  ASSERT_EQ(dialogs.size(), 5u);
  EXPECT_EQ(dialogs[0], u("segmentDataDialog"));
  // The import names the file chosen, not the program's stored copy.
  EXPECT_TRUE(dialogs[1].startsWith(u("messageBox: 已导入“") + QString::fromStdString(file) +
                                    u("”：2025 年 6 月")))
      << dialogs[1].toStdString();
  EXPECT_FALSE(dialogs[1].contains(u("保存在"))) << dialogs[1].toStdString();
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(dialogs[i], u("messageBox: ") + u(menu_text::kResetQuestion));
  }
  EXPECT_TRUE(dialogs[4].startsWith(u("messageBox: 已改回内置的"))) << dialogs[4].toStdString();
  EXPECT_FALSE(segmentDataInfo().imported);
  unsetenv("XDG_DATA_HOME");
  reloadSegmentData();

  state.defaultFolder = gbk("/home/用户/文档");
  choose("关于");
  EXPECT_TRUE(lastDialog().startsWith(u("aboutBox: "))) << lastDialog().toStdString();
  for (const QString& part : {QString::fromLatin1(kVersion), u("MIT"), u("/home/用户/文档")}) {
    EXPECT_TRUE(lastDialog().contains(part)) << part.toStdString();
  }
}

// Data that needs a yes first (older than the data in use) is asked about in
// the window; no changes nothing, yes imports.
TEST_F(SegmentsMenuTest, ImportThatNeedsAYesAsksFirst) {
  test::TempDir home;
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  reloadSegmentData();
  SegmentTable table = builtInSegmentTable();
  table.month = 1;  // January 2025: older than the built-in data
  const std::string file = home.path() + "/phone.dat";
  test::writeFile(file, writePhoneDat(table));
  window->setDataFileChooser([&](QWidget*) { return QString::fromStdString(file); });

  bool importedAfterNo = true;
  answers.push_back([&](QDialog& dialog) {
    auto* import = dialog.findChild<QPushButton*>("importDataButton");
    import->click();  // answered no below
    importedAfterNo = segmentDataInfo().imported;
    import->click();  // answered yes
    return int(QDialog::Rejected);
  });
  answers.push_back([](QDialog&) { return int(QMessageBox::Cancel); });
  answers.push_back([](QDialog&) { return int(QMessageBox::Ok); });
  choose("号段数据…");
  EXPECT_FALSE(importedAfterNo);
  EXPECT_TRUE(segmentDataInfo().imported);
  EXPECT_EQ(segmentDataInfo().month, 1);
  // The data dialog, the question twice (no, then yes), the outcome.
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_TRUE(dialogs[1].contains(u("确定要换用这份号段数据吗？"))) << dialogs[1].toStdString();
  EXPECT_TRUE(dialogs[2].contains(u("确定要换用这份号段数据吗？"))) << dialogs[2].toStdString();
  EXPECT_FALSE(dialogs[3].contains(u("确定要换用"))) << dialogs[3].toStdString();
  resetSegmentData();
  unsetenv("XDG_DATA_HOME");
  reloadSegmentData();
}

}  // namespace
}  // namespace haoduan
