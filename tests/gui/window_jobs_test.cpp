// The window with its jobs: control operations from other threads, message
// boxes that leave the window usable, the generation guard, quitting with
// jobs still running, and whole runs against the fixture segment site.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui/segment_edit.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "support/fixture_site.h"
#include "support/loopback_server.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "window_support.h"

namespace haoduan {
namespace {

using test::WindowFixture;

class WindowJobsTest : public ::testing::Test, public WindowFixture {
 protected:
  QString segmentsText() { return find<SegmentEdit>("segmentsEdit")->wholeText(); }
  void click(const char* button) { find<QPushButton>(button)->click(); }
  // Waits for the n-th open message box and gives its text.
  QString waitForBoxes(size_t n) {
    EXPECT_TRUE(test::waitUntil([&] { return test::openMessageBoxes().size() >= n; }));
    auto boxes = test::openMessageBoxes();
    return boxes.size() >= n ? boxes[n - 1]->text() : QString();
  }
};

TEST_F(WindowJobsTest, OperationsFromAWorkerTakeEffectInOrderWhileTheWindowIsBusy) {
  Controls& c = window->controls();
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::thread worker([&] {
    Text expected;
    for (int i = 0; i < 200; ++i) {
      const Text piece(std::to_string(1300000 + i) + " ");
      c.appendSegments(piece);
      expected += piece;
      c.setProgressPosition(ProgressBar::inner, i);
      if (c.progressPosition(ProgressBar::inner) != i) ++mismatches;
      if (c.editText(EditBox::segments) != expected) ++mismatches;
    }
    c.setEditText(EditBox::path, gbk("/tmp/号码/"));
    if (c.editText(EditBox::path) != gbk("/tmp/号码/")) ++mismatches;
    done = true;
  });
  // Meanwhile the window thread keeps handling other events of its own.
  int busyTicks = 0;
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [&] {
    ++busyTicks;
    window->setProgressMaximum(ProgressBar::outer, busyTicks % 50);
  });
  busy.start(0);
  EXPECT_TRUE(test::waitUntil([&] { return done.load(); }));
  busy.stop();
  worker.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(busyTicks, 0);
  EXPECT_EQ(find<QLineEdit>("pathEdit")->text(), QString::fromUtf8("/tmp/号码/"));
}

TEST_F(WindowJobsTest, TwoQuickGenerateClicksStartOneJob) {
  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  click("chooseButton");
  window->controls().setEditText(EditBox::segments, "1300571 ");
  click("generateButton");
  click("generateButton");
  EXPECT_TRUE(waitForBoxes(1).startsWith(QString::fromUtf8("写出完毕！\n")));
  EXPECT_FALSE(state.generationBusy.load());
  test::clickOk(test::openMessageBoxes().front());
  ASSERT_TRUE(test::waitUntil([&] { return window->runningJobs() == 0; }));
  EXPECT_TRUE(test::openMessageBoxes().empty());  // the second click started nothing
  click("generateButton");
  EXPECT_TRUE(waitForBoxes(1).startsWith(QString::fromUtf8("写出完毕！\n")));
  ASSERT_TRUE(finishJobs());
  // 直辖市 / 全部, name the file; one block per job that ran.
  const std::string file = dir.path() + "/直辖市_全部.txt";
  EXPECT_EQ(test::readFile(file).size(), 2u * 130000u);
}

// Two harvests (two clicks) each end with a message: the first is modal to
// the window, and the second comes up only once the first is closed, never
// on top of it.
TEST_F(WindowJobsTest, JobMessagesAreModalAndComeOneAfterAnother) {
  test::FixtureSite site;
  test::addHangzhou(site);
  window->setSiteRoot(Text(site.root()));
  selectHangzhou();
  click("fetchButton");
  click("fetchButton");
  const QString first = waitForBoxes(1);
  EXPECT_TRUE(first.startsWith(QString::fromUtf8("可以生成：")));
  QMessageBox* box = test::openMessageBoxes().front();
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(QApplication::activeModalWidget(), box);
  // Both harvests appended; the second waits for its turn to speak.
  ASSERT_TRUE(test::waitUntil([&] { return state.messageTurns.waiting() == 1; }));
  EXPECT_EQ(test::openMessageBoxes().size(), 1u);
  EXPECT_EQ(window->runningJobs(), 2);
  EXPECT_EQ(segmentsText(), QString::fromLatin1(test::kHangzhouSegments) +
                                QString::fromLatin1(test::kHangzhouSegments));
  test::clickOk(box);
  // The second job has its turn and its box is up (it may reuse the first
  // box's memory, so it is not told by its address).
  ASSERT_TRUE(test::waitUntil(
      [&] { return state.messageTurns.waiting() == 0 && test::openMessageBoxes().size() == 1; }));
  EXPECT_EQ(test::openMessageBoxes().front()->text().replace(QChar::Nbsp, u' '),
            QString::fromUtf8(
                "可以生成：180000个号码！\n其中 12 "
                "个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。"));
  EXPECT_TRUE(test::waitUntil([&] { return window->runningJobs() == 1; }));
  ASSERT_TRUE(finishJobs());
}

TEST_F(WindowJobsTest, FetchThenGenerateWritesTheCityFile) {
  test::FixtureSite site;
  test::addHangzhou(site);
  window->setSiteRoot(Text(site.root()));
  selectHangzhou();
  click("fetchButton");
  const QString count = waitForBoxes(1);
  EXPECT_EQ(segmentsText(), QString::fromLatin1(test::kHangzhouSegments));
  const QStringList members =
      QString::fromLatin1(test::kHangzhouSegments).split(u' ', Qt::SkipEmptyParts);
  // The fixture's city lists three segments on two pages.
  const QString repeats =
      QString::fromUtf8("其中 3 个号码段重复（%1），可用右键菜单的“去掉重复的号码段”去掉。");
  EXPECT_EQ(QString(count).replace(QChar::Nbsp, u' '),
            QString::fromUtf8("可以生成：%1个号码！\n").arg(members.size() * 10000) +
                repeats.arg(QString::fromUtf8("生成时会重复写出")));
  EXPECT_EQ(find<QProgressBar>("innerProgress")->value(), 0);
  test::clickOk(test::openMessageBoxes().front());
  ASSERT_TRUE(test::waitUntil([&] { return window->runningJobs() == 0; }));

  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  click("chooseButton");
  click("generateButton");
  EXPECT_EQ(waitForBoxes(1).replace(QChar::Nbsp, u' '),
            QString::fromUtf8("写出完毕！\n已写出 9 个号码段（90000 个号码）：%1/浙江省_杭州.txt\n")
                    .arg(QString::fromStdString(dir.path())) +
                repeats.arg(QString::fromUtf8("已重复写出")));
  ASSERT_TRUE(finishJobs());

  std::string expected;
  for (const QString& m : members) {
    char line[32];
    for (int s = 0; s < 10000; ++s) {
      snprintf(line, sizeof line, "%s%04d\r\n", m.toLatin1().constData(), s);
      expected += line;
    }
  }
  const std::string file = dir.path() + "/浙江省_杭州.txt";
  const std::string written = test::readFile(file);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST_F(WindowJobsTest, UnreachableSiteFallsBackToOfflineSegments) {
  test::RefusingPort closed;
  window->setSiteRoot(Text(closed.url()));
  selectHangzhou();
  click("fetchButton");
  const QString shown = waitForBoxes(1);
  // Numbers stay on one line with their words ("10 月", "1 个页面").
  EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\d \\p{Han}|\\p{Han} \\d"))))
      << shown.toStdString();
  const QString message = QString(shown).replace(QChar::Nbsp, u' ');
  const Text offline = offlineSegments(gbk("浙江省"), gbk("杭州"));
  ASSERT_FALSE(offline.empty());
  EXPECT_EQ(segmentsText(), QString::fromStdString(gbkToUtf8(offline)));
  EXPECT_TRUE(message.contains(QString::fromUtf8("离线数据"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QString::fromStdString(segmentDataLabel())))
      << message.toStdString();
  // The data is named by its month.
  EXPECT_TRUE(message.contains(QString::fromUtf8("2025 年 2 月的号段数据")))
      << message.toStdString();
  EXPECT_FALSE(message.contains(QString::fromUtf8("可能不完整"))) << message.toStdString();
  // It says why the site gave nothing.
  EXPECT_TRUE(message.contains(QString::fromUtf8("网站没有给出（1 个页面连接被拒绝）")))
      << message.toStdString();
  ASSERT_TRUE(finishJobs());
}

// 编辑框2 as users fill it: what 生成 writes and says, through the real
// controls (typing, pasting, buttons).
TEST_F(WindowJobsTest, GenerationWritesOnlyTheSegmentsOfTheBox) {
  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  click("chooseButton");
  auto* edit = find<SegmentEdit>("segmentsEdit");
  const std::string file = dir.path() + "/直辖市_全部.txt";
  struct Case {
    const char* name;
    QString pasted;  // through the clipboard, as from a spreadsheet column
    QString typed;   // key by key
    std::vector<std::string> written;
    QString secondLine;  // of the message
  } cases[] = {
      {"one per line",
       QStringLiteral("1300571\r\n1300572\r\n"),
       {},
       {"1300571", "1300572"},
       QString::fromUtf8("已写出 2 个号码段（20000 个号码）：")},
      {"garbage",
       {},
       QStringLiteral("abc 12345 1300571"),
       {"1300571"},
       QString::fromUtf8("已写出 1 个号码段（10000 个号码）：")},
      {"empty", {}, {}, {}, QString::fromUtf8("没有写出号码段：号码段框是空的。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(test::pathOf(file));
    window->controls().setEditText(EditBox::segments, "");
    edit->setFocus();
    if (!c.pasted.isEmpty()) {
      QApplication::clipboard()->setText(c.pasted);
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    if (!c.typed.isEmpty()) QTest::keyClicks(edit, c.typed);
    click("generateButton");
    const QString message = waitForBoxes(1).replace(QChar::Nbsp, u' ');
    EXPECT_TRUE(message.startsWith(QString::fromUtf8("写出完毕！\n") + c.secondLine))
        << message.toStdString();
    if (c.typed.startsWith(u'a')) {
      EXPECT_TRUE(message.endsWith(QString::fromUtf8("没有写出，第一项是“abc”。")))
          << message.toStdString();
    }
    ASSERT_TRUE(finishJobs());
    EXPECT_TRUE(test::readFile(file) == test::referenceBlocks(c.written));
  }
}

// Typed, then harvested: the harvest's segments never glue onto the typed one.
TEST_F(WindowJobsTest, HarvestAfterTypingKeepsTheTypedSegmentApart) {
  test::FixtureSite site;
  test::addHangzhou(site);
  window->setSiteRoot(Text(site.root()));
  selectHangzhou();
  auto* edit = find<SegmentEdit>("segmentsEdit");
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("1390571"));
  click("fetchButton");
  EXPECT_TRUE(waitForBoxes(1)
                  .replace(QChar::Nbsp, u' ')
                  .startsWith(QString::fromUtf8(
                      "可以生成：100000个号码！\n其中 4 ")));  // 1390571 is Hangzhou's too
  EXPECT_EQ(segmentsText(),
            QStringLiteral("1390571 ") + QString::fromLatin1(test::kHangzhouSegments));
  ASSERT_TRUE(finishJobs());
}

// 生成 clicked while a harvest of every city is held between two cities:
// the file gets the whole segments the box held at that moment.
TEST_F(WindowJobsTest, GenerationDuringAHarvestWritesWholeSegments) {
  test::FixtureSite site;
  const char* slugs[] = {"beijing", "shanghai", "tianjin", "chongqing"};
  for (int i = 0; i < 4; ++i) {
    const std::string prefix = "13" + std::to_string(i);
    site.page(std::string("/haoduan/") + slugs[i] + "/",
              "<li><a href=\"/haoduan/" + prefix + "/" + slugs[i] + ".htm\">x</a></li>");
    std::string links;
    for (int k = 0; k < 3; ++k) {
      const std::string seg = prefix + "000" + std::to_string(k);
      links += "<li><a href=\"/haoduan/" + prefix + "/" + seg + ".htm\">" + seg + "</a></li>";
    }
    site.page("//haoduan/" + prefix + "/" + slugs[i] + ".htm", links);
  }
  site.hold("/haoduan/shanghai/");
  window->setSiteRoot(Text(site.root()));
  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  click("chooseButton");
  click("fetchButton");  // 直辖市, 全部,
  ASSERT_TRUE(test::waitUntil([&] { return site.holding(); }));
  EXPECT_EQ(segmentsText(), QStringLiteral("1300000 1300001 1300002 "));
  click("generateButton");
  const QString message = waitForBoxes(1);
  EXPECT_TRUE(message.startsWith(QString::fromUtf8("写出完毕！"))) << message.toStdString();
  site.release();
  ASSERT_TRUE(finishJobs());
  const std::string written = test::readFile(dir.path() + "/直辖市_全部.txt");
  EXPECT_TRUE(written == test::referenceBlocks({"1300000", "1300001", "1300002"}));
}

// Return meant for a job's message box closes the box; it never reaches
// 编辑框2, where it would replace the selected text.
TEST_F(WindowJobsTest, ReturnGoesToTheMessageBoxNotTheSegmentBox) {
  test::TempDir dir;
  window->setFolderChooser([&](QWidget*) { return QString::fromStdString(dir.path()); });
  click("chooseButton");
  window->activateWindow();
  auto* edit = find<SegmentEdit>("segmentsEdit");
  window->controls().setEditText(EditBox::segments, "1300571 1300572 ");
  edit->setFocus();
  edit->selectAll();
  click("generateButton");
  waitForBoxes(1);
  ASSERT_TRUE(test::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
  QWidget* focus = QApplication::focusWidget();
  EXPECT_NE(focus, edit);
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil([] { return test::openMessageBoxes().empty(); }));
  EXPECT_EQ(segmentsText(), QStringLiteral("1300571 1300572 "));
  ASSERT_TRUE(finishJobs());
}

// The real program loop: a job hammering the window and another waiting in
// its message box when the window is closed. The process must end by itself,
// at once, with exit code 0.
TEST(WindowQuit, ClosingTheWindowEndsTheProgramWhileJobsRun) {
  // posix_spawn rather than QProcess: a fork of this many-threaded process
  // would upset the thread sanitizer in later tests.
  std::string binary = test::gTestBinary;
  std::string flag = "--quit-child";
  char* args[] = {binary.data(), flag.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, args, environ), 0);
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 60000 && done == 0; waited += 20) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_EQ(done, pid) << "the program did not end after its window closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace haoduan
