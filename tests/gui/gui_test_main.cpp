// The window suites need a QApplication on the main thread, offscreen unless
// the caller chose a platform. Started with --quit-child, the binary instead
// runs the real program loop with jobs busy on the window, closes the window
// and must end by itself with exit code 0.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "gui/application.h"
#include "gui/main_window.h"
#include "gui/segment_edit.h"
#include "offline/offline_segments.h"
#include "support/fixture_site.h"
#include "text/encoding.h"
#include "window_support.h"

namespace {

// The offscreen platform says so whenever a window is raised or a list grabs
// the keyboard; that says nothing about the code under test.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.startsWith(QLatin1String("This plugin does not support")) ||
      msg.contains(QLatin1String("propagateSizeHints"))) {
    return;
  }
  qt_message_output(type, context, msg);
}

[[noreturn]] void runQuitChild() {
  haoduan::runMainWindow([](haoduan::MainWindow& window) {
    haoduan::Controls* controls = &window.controls();
    // A job that keeps the window thread busy with control operations, and
    // one waiting in its message box, when the window is closed.
    std::thread([controls] {
      for (int i = 0;; ++i) {
        controls->setProgressPosition(haoduan::ProgressBar::inner, i % 100);
        controls->appendSegments("1300571 ");
        (void)controls->editText(haoduan::EditBox::segments);
      }
    }).detach();
    std::thread([controls] { controls->showMessage(haoduan::gbk("写出完毕！")); }).detach();
    QTimer::singleShot(300, &window, [&window] { window.close(); });
  });
}

// Under a window manager (see window_manager_test.cpp): shows the window as
// the program does, waits until the frame is known and the window has
// settled, and writes the screen, frame and client rectangles to report.
[[noreturn]] void runCentreChild(const char* report) {
  auto* state = new haoduan::SharedState;
  auto* window = new haoduan::MainWindow(*state);
  window->showCentred();
  haoduan::test::waitUntil([window] { return window->frameGeometry().size() != window->size(); },
                           10000);
  haoduan::test::waitUntil([] { return false; }, 500);
  const QRect screen = window->screen()->geometry();
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  if (FILE* f = std::fopen(report, "w")) {
    for (const auto& [name, r] :
         {std::pair{"screen", screen}, {"frame", frame}, {"client", client}}) {
      std::fprintf(f, "%s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
    }
    std::fclose(f);
  }
  // Ends without exit handlers: the leak checker has nothing to say about X.
  std::_Exit(0);
}

// Under a window manager (see window_manager_test.cpp): the window as a user
// sees it with a city's segments in 编辑框2 and its context menu open at
// 只保留运营商, saved as a PNG of the window and the menu (the README's picture).
[[noreturn]] void runMenuScreenshotChild(const char* png) {
  auto* state = new haoduan::SharedState;
  auto* window = new haoduan::MainWindow(*state);
  window->showCentred();
  using haoduan::test::waitUntil;
  waitUntil([window] { return window->frameGeometry().size() != window->size(); }, 10000);
  auto* province = window->findChild<QComboBox*>(QStringLiteral("provinceCombo"));
  auto* city = window->findChild<QComboBox*>(QStringLiteral("cityCombo"));
  haoduan::test::pickFromList(province, haoduan::test::itemIndex(province, "浙江省"));
  waitUntil([&] { return haoduan::test::itemIndex(city, "杭州,hangzhou") > 0; }, 5000);
  haoduan::test::pickFromList(city, haoduan::test::itemIndex(city, "杭州,hangzhou"));
  const haoduan::Text segments =
      haoduan::offlineSegments(haoduan::gbk("浙江省"), haoduan::gbk("杭州")).substr(0, 8 * 600);
  window->setEditText(haoduan::EditBox::segments,
                      QString::fromStdString(segments.bytes()));  // digits and spaces
  window->setEditText(haoduan::EditBox::path, QString::fromUtf8("/home/user/号码/"));
  waitUntil([] { return false; }, 300);

  auto* edit = window->findChild<QWidget*>(QStringLiteral("segmentsEdit"));
  auto* viewport = edit->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
  const QPoint at(150, 40);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &event);
  QMenu* menu = nullptr;
  waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
  QRect shot = window->frameGeometry();
  if (menu != nullptr) {
    for (QAction* a : menu->actions()) {
      if (a->menu() != nullptr) menu->setActiveAction(a);
    }
    waitUntil([] { return false; }, 800);
    shot = shot.united(menu->geometry());
    for (QMenu* sub : menu->findChildren<QMenu*>()) {
      if (sub->isVisible()) shot = shot.united(sub->geometry());
    }
  }
  shot.adjust(-8, -8, 8, 8);
  shot = shot.intersected(window->screen()->geometry());
  const QPixmap picture =
      window->screen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height());
  // Written whole under another name first: the test waits for this one.
  const std::string part = std::string(png) + ".part";
  picture.save(QString::fromStdString(part), "PNG");
  std::rename(part.c_str(), png);
  std::_Exit(0);
}

// Under a window manager (see window_manager_test.cpp): 编辑框2 has the
// focus with its text selected when a job shows its message; a Return goes
// wherever the keyboard now is. Writes the box's text afterwards and whether
// the message box closed.
[[noreturn]] void runReturnChild(const char* report) {
  auto* state = new haoduan::SharedState;
  auto* window = new haoduan::MainWindow(*state);
  window->showCentred();
  using haoduan::test::waitUntil;
  waitUntil([window] { return window->frameGeometry().size() != window->size(); }, 10000);
  window->activateWindow();
  auto* edit = window->findChild<QPlainTextEdit*>(QStringLiteral("segmentsEdit"));
  window->setEditText(haoduan::EditBox::segments, QStringLiteral("1300571 1300572 "));
  edit->setFocus();
  edit->selectAll();
  waitUntil([edit] { return QApplication::focusWidget() == edit; }, 5000);
  haoduan::Controls* controls = &window->controls();
  std::thread([controls] { controls->showMessage(haoduan::gbk("写出完毕！")); }).detach();
  waitUntil([] { return !haoduan::test::openMessageBoxes().empty(); }, 10000);
  // The window manager hands the focus over at its own pace.
  waitUntil([edit] { return QApplication::focusWidget() != edit; }, 2000);
  if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Return);
  waitUntil([] { return haoduan::test::openMessageBoxes().empty(); }, 2000);
  if (FILE* f = std::fopen(report, "w")) {
    std::fprintf(f, "%s\n%s\n", haoduan::test::openMessageBoxes().empty() ? "closed" : "open",
                 edit->toPlainText().toUtf8().constData());
    std::fclose(f);
  }
  std::_Exit(0);
}

// xdotool with these arguments, on this display; waits for it while the
// window thread goes on handling events. False when it failed.
bool xdotool(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), args);
  if (!process.waitForStarted(10000)) return false;
  haoduan::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The middle of a widget on the screen, as xdotool's mousemove takes it.
QStringList moveTo(QWidget* w, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = w->rect().center();
  const QPoint p = w->mapToGlobal(at);
  return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
}

// Counts the mouse releases a widget gets: how a test knows that the
// second click of a double click has been handled.
class ReleaseCounter : public QObject {
 public:
  int releases = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) ++releases;
    return false;
  }
};

// Under a window manager, with real input from xdotool: the faults that
// were in input handling. Writes one "name value" line per check.
//  - Return on the focused 生成 starts a generation, and the Return that
//    follows closes its message box;
//  - a double click on 生成 while the first generation is held (before
//    its first block, by the disk check, until the clicks are handled)
//    starts one generation;
//  - a double click on 获取号码段 starts two harvests, whose messages come
//    one after the other;
//  - with a message up, a click into 编辑框2 and a Return: the Return
//    closes the box and 编辑框2 is unchanged.
[[noreturn]] void runSteerChild(const char* report) {
  using haoduan::test::openMessageBoxes;
  using haoduan::test::waitUntil;
  auto* state = new haoduan::SharedState;
  auto* window = new haoduan::MainWindow(*state);
  window->showCentred();
  waitUntil([window] { return window->frameGeometry().size() != window->size(); }, 10000);
  window->activateWindow();
  waitUntil([window] { return window->isActiveWindow(); }, 5000);
  std::string out;
  const auto say = [&](const char* name, const std::string& value) {
    out += std::string(name) + " " + value + "\n";
  };
  const auto boxText = [] {
    auto boxes = openMessageBoxes();
    return boxes.size() == 1 ? boxes.front()->text().toStdString() : std::to_string(boxes.size());
  };
  const auto firstLineOf = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  char folder[] = "/tmp/haoduan-steer-XXXXXX";
  const std::string dir = mkdtemp(folder) != nullptr ? folder : "/tmp";
  window->setEditText(haoduan::EditBox::path, QString::fromStdString(dir + "/"));
  auto* generate = window->findChild<QPushButton*>(QStringLiteral("generateButton"));
  auto* fetch = window->findChild<QPushButton*>(QStringLiteral("fetchButton"));
  auto* edit = window->findChild<haoduan::SegmentEdit*>(QStringLiteral("segmentsEdit"));

  // Return on the focused button.
  window->setEditText(haoduan::EditBox::segments, QStringLiteral("1300571 "));
  generate->setFocus();
  waitUntil([&] { return QApplication::focusWidget() == generate; }, 5000);
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  waitUntil([] { return !openMessageBoxes().empty(); }, 20000);
  say("return-on-button", firstLineOf(boxText()));
  waitUntil([] { return QApplication::activeWindow() == openMessageBoxes().front(); }, 5000);
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  say("return-closes-box",
      waitUntil([] { return openMessageBoxes().empty(); }, 10000) ? "yes" : "no");
  waitUntil([window] { return window->runningJobs() == 0; }, 10000);

  // A double click on 生成 while the first generation is held.
  std::remove((dir + "/直辖市_全部.txt").c_str());
  std::atomic<int> generations{0};
  std::atomic<bool> release{false};
  state->freeSpace = [&](const std::string&) {
    ++generations;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return -1LL;
  };
  ReleaseCounter generateReleases;
  generate->installEventFilter(&generateReleases);
  xdotool(moveTo(generate) << QStringLiteral("click") << QStringLiteral("--repeat")
                           << QStringLiteral("2") << QStringLiteral("--delay")
                           << QStringLiteral("400") << QStringLiteral("1"));
  waitUntil([&] { return generateReleases.releases >= 2; }, 10000);
  say("double-click-releases", std::to_string(generateReleases.releases));
  release = true;
  waitUntil([] { return !openMessageBoxes().empty(); }, 20000);
  say("double-click-generation", firstLineOf(boxText()));
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  waitUntil([window] { return window->runningJobs() == 0; }, 20000);
  say("double-click-generations", std::to_string(generations.load()));
  say("double-click-file-bytes",
      std::to_string(std::filesystem::file_size(dir + "/直辖市_全部.txt")));
  state->freeSpace = nullptr;

  // A double click on 获取号码段 while the first harvest is held at the city
  // page: two harvests, two messages one after the other.
  haoduan::test::FixtureSite site;
  haoduan::test::addHangzhou(site);
  site.hold("/haoduan/hangzhou/");
  window->setSiteRoot(haoduan::Text(site.root()));
  auto* province = window->findChild<QComboBox*>(QStringLiteral("provinceCombo"));
  auto* city = window->findChild<QComboBox*>(QStringLiteral("cityCombo"));
  haoduan::test::pickFromList(province, haoduan::test::itemIndex(province, "浙江省"));
  waitUntil([&] { return haoduan::test::itemIndex(city, "杭州,hangzhou") > 0; }, 5000);
  haoduan::test::pickFromList(city, haoduan::test::itemIndex(city, "杭州,hangzhou"));
  window->setEditText(haoduan::EditBox::segments, QString());
  ReleaseCounter fetchReleases;
  fetch->installEventFilter(&fetchReleases);
  xdotool(moveTo(fetch) << QStringLiteral("click") << QStringLiteral("--repeat")
                        << QStringLiteral("2") << QStringLiteral("--delay") << QStringLiteral("400")
                        << QStringLiteral("1"));
  waitUntil([&] { return fetchReleases.releases >= 2 && state->harvests.count() == 2; }, 10000);
  say("double-fetch-harvests", std::to_string(state->harvests.count()));
  site.release();
  waitUntil([] { return !openMessageBoxes().empty(); }, 20000);
  waitUntil([&] { return state->messageTurns.waiting() == 1; }, 20000);
  say("double-fetch-boxes-at-once", std::to_string(openMessageBoxes().size()));
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  waitUntil(
      [] {
        return !openMessageBoxes().empty() &&
               openMessageBoxes().front()->text().contains(QStringLiteral("180000"));
      },
      20000);
  say("double-fetch-second", firstLineOf(boxText()));
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  waitUntil([window] { return window->runningJobs() == 0; }, 20000);

  // A message up, a click into 编辑框2, then Return.
  window->setEditText(haoduan::EditBox::segments, QStringLiteral("1996748 1300572 "));
  haoduan::Controls* controls = &window->controls();
  std::thread([controls] { controls->showMessage(haoduan::gbk("写出完毕！")); }).detach();
  waitUntil([] { return !openMessageBoxes().empty(); }, 10000);
  waitUntil([] { return QApplication::activeWindow() == openMessageBoxes().front(); }, 5000);
  // Between the 4th and 5th digit of 1996748.
  const int x = edit->fontMetrics().horizontalAdvance(QStringLiteral("1996")) + 4;
  xdotool(moveTo(edit->viewport(), QPoint(x, 10))
          << QStringLiteral("click") << QStringLiteral("1"));
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  say("click-under-box-closed",
      waitUntil([] { return openMessageBoxes().empty(); }, 10000) ? "yes" : "no");
  say("click-under-box-edit", edit->wholeText().toStdString());

  if (FILE* f = std::fopen(report, "w")) {
    std::fputs(out.c_str(), f);
    std::fclose(f);
  }
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The window program keeps the user's choices in their settings: a test
  // run (and every child it starts) keeps them in a folder of its own, so it
  // neither reads a real user's choices nor leaves any behind.
  if (std::getenv("HAODUAN_TEST_CONFIG") == nullptr) {
    char folder[] = "/tmp/haoduan-gui-test-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      setenv("XDG_CONFIG_HOME", folder, 1);
      setenv("HAODUAN_TEST_CONFIG", folder, 1);
    }
  }
  haoduan::test::gTestBinary = argv[0];
  qInstallMessageHandler(quietOffscreenNotes);
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--quit-child") == 0) runQuitChild();
  if (argc > 2 && std::strcmp(argv[1], "--wm-centre-child") == 0) runCentreChild(argv[2]);
  if (argc > 2 && std::strcmp(argv[1], "--wm-return-child") == 0) runReturnChild(argv[2]);
  if (argc > 2 && std::strcmp(argv[1], "--wm-steer-child") == 0) runSteerChild(argv[2]);
  if (argc > 2 && std::strcmp(argv[1], "--menu-screenshot-child") == 0) {
    runMenuScreenshotChild(argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
