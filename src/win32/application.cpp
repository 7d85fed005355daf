#include "win32/application.h"

#include <windows.h>

#include "app/window_program.h"
#include "win32/default_folder.h"
#include "win32/main_window.h"

namespace haoduan::win32 {
namespace {

// The Win32 steps of the window program: the window, and the message loop.
class Host : public WindowProgramHost {
 public:
  explicit Host(const std::function<void(MainWindow&)>& ready) : ready_(ready) {}

  bool openWindow(SharedState& state) override {
    // Never destroyed: jobs still running at exit may hold it.
    window_ = new MainWindow(state);
    if (!window_->create()) return false;
    window_->rememberChoicesIn(registryChoiceStore());
    ShowWindow(window_->handle(), SW_SHOWNORMAL);
    UpdateWindow(window_->handle());
    if (ready_) ready_(*window_);
    return true;
  }

  void runEventLoop() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // Tab moves between the controls in the window's own order.
      if (window_->preTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

 private:
  const std::function<void(MainWindow&)>& ready_;
  MainWindow* window_ = nullptr;
};

}  // namespace

int runApplication(const std::function<void(MainWindow&)>& ready) {
  Host host(ready);
  runWindowProgram(host, currentDefaultFolderPlaces());
}

}  // namespace haoduan::win32
