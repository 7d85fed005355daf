// The window suites need a QApplication on the main thread, offscreen unless
// the caller chose a platform. Started with --quit-child, the binary instead
// runs the real program loop with jobs busy on the window, closes the window
// and must end by itself with exit code 0.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "gui/application.h"
#include "gui/main_window.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  haoduan::test::gTestBinary = argv[0];
  qInstallMessageHandler(quietOffscreenNotes);
  QApplication app(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--quit-child") == 0) runQuitChild();
  if (argc > 2 && std::strcmp(argv[1], "--wm-centre-child") == 0) runCentreChild(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
