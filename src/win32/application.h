// Start-up of the native window program: the shared state, MainWindow, the
// message loop, and the end of the process when the window closes.
#pragma once

#include <functional>

namespace haoduan::win32 {

class MainWindow;

// Runs the program on the calling thread and ends the process (exit code 0)
// when the window has closed; ready, when given, runs once the window is
// shown (tests use it). Returns only when the window could not be created (1).
int runApplication(const std::function<void(MainWindow&)>& ready = nullptr);

}  // namespace haoduan::win32
