#include "gui/application.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "gui/main_window.h"
#include "gui/window_dispatcher.h"
#include "app/shared_state.h"
#include "web/fetch.h"

namespace haoduan {

void runApplication(int argc, char** argv) {
  // The HTTP client is set up once, before any job thread can use it.
  initWebAccess();
  QApplication app(argc, argv);
  runMainWindow();
}

void runMainWindow(const std::function<void(MainWindow&)>& ready) {
  // Created empty before the window; the jobs share it through the window.
  // Never destroyed: jobs still running at exit may hold it.
  auto* state = new SharedState;
  auto* window = new MainWindow(*state);
  // Closing the main window ends the program, even while message boxes of
  // jobs are still open (they are windows of their own).
  QObject::connect(window, &MainWindow::closed, qApp, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window->centreOnScreen();
  window->show();
  // A window manager adds its frame only once the window is mapped: centre
  // again with the real frame size.
  QTimer::singleShot(0, window, [window] { window->centreOnScreen(); });
  if (ready) ready(*window);
  QApplication::exec();

  // Jobs blocked on the window return from now on instead of waiting.
  WindowDispatcher::instance().stop();
  state->segmentList.release();
  // End at once: no destructor may run while job threads still use the
  // window bridge or the shared state.
  std::_Exit(0);
}

}  // namespace haoduan
