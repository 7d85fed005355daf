// What a new user meets around the ten controls: the opened lists, the
// folder chooser, and starting without a display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <memory>

#include "gui/folder_chooser.h"
#include "gui/qt_controls.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "window_support.h"

// The child's environment is built from this process's own, so the test needs the global
// environment list.
extern char** environ;

namespace haoduan {
namespace {

using test::WindowFixture;

// The window, state and find members used below come from WindowFixture.
class WindowDetailsTest : public ::testing::Test, public WindowFixture {};

TEST_F(WindowDetailsTest, AnOpenedListShowsItsScrollBarWhenItemsDoNotFit) {
  auto* province = find<QComboBox>("provinceCombo");
  auto* city = find<QComboBox>("cityCombo");
  ASSERT_EQ(province->count(), 28);
  // The province list holds more items than the popup can show, so its opened view must show a
  // scroll bar with a maximum above zero.
  province->showPopup();
  QAbstractItemView* view = province->view();
  // The popup appears after events are processed, so the test polls until the view is visible
  // before reading its bar.
  ASSERT_TRUE(test::waitUntil([&] { return view->isVisible(); }, 5000));
  EXPECT_TRUE(view->verticalScrollBar()->isVisible());
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  province->hidePopup();

  // 直辖市 has 5 items: they fit, no bar.
  ASSERT_EQ(city->count(), 5);
  city->showPopup();
  ASSERT_TRUE(test::waitUntil([&] { return city->view()->isVisible(); }, 5000));
  EXPECT_FALSE(city->view()->verticalScrollBar()->isVisible());
  city->hidePopup();
}

TEST_F(WindowDetailsTest, ChooserOpensWhereTheFilesGo) {
  test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  // Nothing chosen yet: the default folder.
  state.defaultFolder = toText(folder);
  // The start folder falls back in order: the folder in the path box, then the default folder,
  // then the program's folder.
  EXPECT_EQ(window->chooserStartFolder(), folder);
  // A folder in 保存路径 comes first.
  const QString sub = folder + QString::fromUtf8("/号码");
  ASSERT_TRUE(QDir().mkpath(sub));
  // The path box holds the folder followed by a slash; the chooser gives it back without the
  // slash.
  window->setEditText(EditBox::path, sub + "/");
  EXPECT_EQ(window->chooserStartFolder(), sub);
  // Neither: the program's own folder.
  window->setEditText(EditBox::path, QString());
  state.defaultFolder.clear();
  EXPECT_EQ(window->chooserStartFolder(), QCoreApplication::applicationDirPath());

  std::unique_ptr<QFileDialog> dialog(makeFolderDialog(window.get(), sub));
  EXPECT_EQ(dialog->directory().absolutePath(), sub);
  const QList<QUrl> side = dialog->sidebarUrls();
  EXPECT_TRUE(side.contains(QUrl::fromLocalFile(QDir::homePath())));
  for (auto where : {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation}) {
    const QString place = QStandardPaths::writableLocation(where);
    // Only places that exist and differ from home are expected in the sidebar, since home is
    // checked on its own.
    if (QDir(place).exists() && place != QDir::homePath()) {
      EXPECT_TRUE(side.contains(QUrl::fromLocalFile(place))) << place.toStdString();
    }
  }
  // The column checks need the dialog's detail view: at least 250 wide for the name column and 80
  // for each other column.
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  EXPECT_GE(view->header()->sectionSize(0), 250);
  for (int column = 1; column < view->header()->count(); ++column) {
    EXPECT_GE(view->header()->sectionSize(column), 80) << column;
  }
  // A folder that is gone: the home folder.
  std::unique_ptr<QFileDialog> gone(makeFolderDialog(window.get(), folder + "/nicht-da"));
  EXPECT_EQ(gone->directory().absolutePath(), QDir::homePath());
}

TEST(WindowWithoutDisplay, SaysSoInOneChineseLineAndExitsWithOne) {
  test::TempDir dir;
  const std::string errFile = dir.path() + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 of the child is opened onto the error file, created or truncated and readable
  // only by its owner, so its message can be read back.
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // rfind with position 0 is a starts-with test; dropping these three entries leaves the program
    // no display to reach.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  std::vector<char*> envp;
  // envp points into the strings held by env, so env must stay alive until the spawn has run.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = HAODUAN_GUI_BINARY;
  char* args[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, args, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = test::readFile(errFile);
  // The only newline must be the last character. An empty file would also pass here, since both
  // sides equal npos; the next check rules that out.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
  EXPECT_NE(err.find("没有可用的图形显示"), std::string::npos) << err;
}

}  // namespace
}  // namespace haoduan
