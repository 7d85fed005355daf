// Start-up and exit of the window program.
#pragma once

#include <functional>

namespace haoduan {

class MainWindow;

// Runs the program: creates the empty SegmentList, the window (which fills
// its lists), shows it centred and runs the event loop until the window is
// closed. Then the process ends at once with exit code 0: running jobs and
// open message boxes end with it; nothing waits for them.
[[noreturn]] void runApplication(int argc, char** argv);

// The same from an existing QApplication; ready (for tests) runs once the
// window is shown, on the window thread.
[[noreturn]] void runMainWindow(const std::function<void(MainWindow&)>& ready = {});

}  // namespace haoduan
