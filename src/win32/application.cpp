#include "win32/application.h"

#include <windows.h>

#include <cstdlib>

#include "app/shared_state.h"
#include "web/fetch.h"
#include "win32/default_folder.h"
#include "win32/main_window.h"

namespace haoduan::win32 {

int runApplication(const std::function<void(MainWindow&)>& ready) {
  // The HTTP client is set up once, before any job thread can use it.
  initWebAccess();
  // Created empty before the window; the jobs share it through the window.
  // Never destroyed: jobs still running at exit may hold it.
  auto* state = new SharedState;
  state->defaultFolder = chooseDefaultFolder(currentDefaultFolderPlaces());
  auto* window = new MainWindow(*state);
  if (!window->create()) return 1;
  ShowWindow(window->handle(), SW_SHOWNORMAL);
  UpdateWindow(window->handle());
  if (ready) ready(*window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab moves between the controls in the window's own order.
    if (window->preTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  state->segmentList.release();
  // End at once: jobs may still be running, and their message boxes open.
  std::_Exit(0);
}

}  // namespace haoduan::win32
