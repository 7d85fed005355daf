#include "win32/application.h"

#include <windows.h>

#include "app/shared_state.h"
#include "app/window_jobs.h"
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
  // A generation still writing stops at a block boundary, as in the Qt window.
  endWindowProgram(*state);
}

}  // namespace haoduan::win32
