// Start-up of the native window program: the shell's one start-up and exit
// sequence around MainWindow and the Win32 message loop.
#pragma once

#include <functional>

namespace haoduan::win32 {

class MainWindow;

// Runs the program on the calling thread (runWindowProgram, app/window_program.h)
// and ends the process: exit code 0 when the window has closed, 1 when it
// could not be created. ready, when given, runs once the window is shown
// (tests use it).
[[noreturn]] int runApplication(const std::function<void(MainWindow&)>& ready = nullptr);

}  // namespace haoduan::win32
