// The life of a window program, the same for both windows: the web client
// set up before any job can use it, the shared state made before the window
// (never destroyed: jobs still running at exit may hold it), the default
// folder chosen, the window opened and its event loop run, then the one exit
// sequence (endWindowProgram).
//
// Main thread only: it becomes the window thread.
#pragma once

#include "app/default_folder.h"
#include "app/shared_state.h"

namespace haoduan {

// What a toolkit's window program does at each step.
class WindowProgramHost {
 public:
  virtual ~WindowProgramHost() = default;
  // Creates the main window over `state` and shows it; false when the
  // window system refused.
  virtual bool openWindow(SharedState& state) = 0;
  // Runs the event loop until the window is closed.
  virtual void runEventLoop() = 0;
  // After the loop: jobs blocked on the window return from now on instead
  // of waiting for it.
  virtual void releaseJobs() {}
};

// Runs the program and ends the process: exit code 0 after the window was
// closed, 1 when it could not be opened.
[[noreturn]] void runWindowProgram(WindowProgramHost& host, const DefaultFolderPlaces& places);

// The window was closed: a running generation stops at its next block
// boundary from this moment (tearing the window down can take seconds),
// and the exit sequence after the loop waits for it.
void windowClosing(SharedState& state);

}  // namespace haoduan
