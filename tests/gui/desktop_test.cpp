// The window program as an installed desktop program: --help and --version
// without a display, where a generation writes by default, Qt's own texts in
// Chinese, message boxes that stay in view, and CR LF line breaks read back
// from 编辑框2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <sstream>

#include "gui/application.h"
#include "gui/default_folder.h"
#include "gui/folder_chooser.h"
#include "gui/qt_controls.h"
#include "gui/segment_edit.h"
#include "haoduan/version.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "window_support.h"

namespace haoduan {
namespace {

using test::WindowFixture;

TEST(WindowProgramOptions, HelpAndVersionAnswerWithoutAWindow) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* contains;  // in what is printed
  } cases[] = {
      {{"--version"}, 0, "haoduan-gui "},   {{"--help"}, 0, "--version"},
      {{"-h"}, 0, "用法: haoduan-gui"},     {{}, -1, ""},
      {{"-platform", "offscreen"}, -1, ""},  // Qt's own options open the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    std::ostringstream out;
    EXPECT_EQ(answerInfoOption(c.args, out), c.exitCode);
    EXPECT_NE(out.str().find(c.contains), std::string::npos) << out.str();
    if (c.exitCode < 0) {
      EXPECT_TRUE(out.str().empty());
    }
  }
  std::ostringstream out;
  answerInfoOption({"--version"}, out);
  EXPECT_EQ(out.str(), std::string("haoduan-gui ") + kVersion + "\n");
}

// The policy itself: tests/app/default_folder_test.cpp. Here the places the
// Qt window finds.
TEST(DefaultFolder, ThisProcessIsABuildTreeAndWritesBesideItself) {
  const DefaultFolderPlaces places = currentDefaultFolderPlaces();
  EXPECT_FALSE(places.programFolder.empty());
  EXPECT_FALSE(places.installed);
  EXPECT_FALSE(places.home.empty());
  EXPECT_EQ(chooseDefaultFolder(places), "");
}

// Removes the translators a test installed, so later tests see Qt as it was.
struct TranslatorsInstalled {
  TranslatorsInstalled() { loaded = installQtChineseTranslations(); }
  ~TranslatorsInstalled() {
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  }
  bool loaded = false;
};

TEST(QtTexts, FolderChooserAndMessageBoxSpeakChinese) {
  TranslatorsInstalled chinese;
  ASSERT_TRUE(chinese.loaded) << "Qt's Chinese translations (qt6-translations-l10n) are missing";

  QMessageBox* box = makeMessageBox(QStringLiteral("写出完毕！"));
  EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  delete box;

  // The real chooser, as the user sees it, answered by a timer.
  test::TempDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/号码").c_str(), 0755), 0);
  QStringList seen;
  QString folderType;
  QTimer::singleShot(0, [&] {
    test::waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                    5000);
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    dialog->setDirectory(QString::fromStdString(dir.path()));
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
      if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) {
        seen << label->text();
      }
    }
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      for (QAbstractButton* b : buttons->buttons()) seen << b->text();
    }
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    test::waitUntil(
        [&] { return view != nullptr && view->model()->rowCount(view->rootIndex()) > 0; }, 5000);
    if (view != nullptr && view->model()->rowCount(view->rootIndex()) > 0) {
      folderType = view->model()->index(0, 2, view->rootIndex()).data().toString();
    }
    dialog->reject();
  });
  EXPECT_EQ(chooseFolderWithDialog(nullptr, QString::fromStdString(dir.path())), QString());

  ASSERT_GE(seen.size(), 5) << seen.join(u'|').toStdString();
  for (const QString& text : seen) {
    // Every label and button of the chooser is Chinese: no Latin letters left.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
        << text.toStdString();
  }
  EXPECT_EQ(folderType, QString::fromUtf8("文件夹"));
}

class WindowDesktopTest : public ::testing::Test, public WindowFixture {
 protected:
  QMessageBox* generateAndWaitForBox(const char* segments) {
    window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
    find<QPushButton>("chooseButton")->click();
    window->controls().setEditText(EditBox::segments, Text(segments));
    find<QPushButton>("generateButton")->click();
    EXPECT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
    auto boxes = test::openMessageBoxes();
    return boxes.empty() ? nullptr : boxes.front();
  }
  test::TempDir dir;
};

TEST_F(WindowDesktopTest, JobMessageBoxIsOwnedByTheWindowAndModalToIt) {
  QMessageBox* box = generateAndWaitForBox("1300571 ");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().startsWith(QString::fromUtf8("写出完毕！\n")));
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息："));
  // Transient for the window, so a click in the window cannot bury it...
  EXPECT_TRUE(box->isWindow());
  EXPECT_EQ(box->parentWidget(), window.get());
  ASSERT_NE(box->windowHandle(), nullptr);
  EXPECT_EQ(box->windowHandle()->transientParent(), window->windowHandle());
  // ...and modal to it: no click or key reaches the window while it is up.
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(QApplication::activeModalWidget(), box);
  // One close button: no maximize or minimize button.
  const Qt::WindowFlags flags = box->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  // Wide enough for the caption beside the title bar's icon and buttons,
  // though its text is short.
  EXPECT_GE(box->width(), 200);
  EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150);
  ASSERT_TRUE(finishJobs());
}

TEST_F(WindowDesktopTest, TypedLineBreaksSeparateSegments) {
  auto* edit = find<SegmentEdit>("segmentsEdit");
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("1300571 13005"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, QStringLiteral("72"));
  QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);  // a line separator
  QTest::keyClicks(edit, QStringLiteral("9 "));
  EXPECT_EQ(window->controls().editText(EditBox::segments), "1300571 13005\r\n72\r\n9 ");
  // Text set from code with CR LF reads back unchanged.
  window->controls().setEditText(EditBox::segments, "1\r\n2 3");
  EXPECT_EQ(window->controls().editText(EditBox::segments), "1\r\n2 3");

  window->controls().setEditText(EditBox::segments, "");
  QTest::keyClicks(edit, QStringLiteral("1300571"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, QStringLiteral("1300572"));
  QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(edit, QStringLiteral("1300573"));
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  find<QPushButton>("chooseButton")->click();
  find<QPushButton>("generateButton")->click();
  ASSERT_TRUE(test::waitUntil([] { return !test::openMessageBoxes().empty(); }));
  ASSERT_TRUE(finishJobs());
  const std::string file = test::readFile(dir.path() + "/直辖市_全部.txt");
  EXPECT_TRUE(file == test::referenceBlocks({"1300571", "1300572", "1300573"}));
}

TEST(WindowCentring, CentredOnceTheFrameIsKnown) {
  SharedState state;
  MainWindow window(state);
  window.showCentred();
  const QRect screen = window.screen()->geometry();
  ASSERT_TRUE(test::waitUntil([&] {
    return window.frameGeometry().topLeft() ==
           MainWindow::centredTopLeft(screen, window.frameGeometry().size());
  }));
  // The user may move it afterwards; it stays where it was put.
  window.move(window.pos() + QPoint(30, 20));
  const QPoint moved = window.frameGeometry().topLeft();
  test::waitUntil([] { return false; }, 200);
  EXPECT_EQ(window.frameGeometry().topLeft(), moved);
}

}  // namespace
}  // namespace haoduan
