#include "app/window_program.h"

#include <cstdlib>

#include "app/window_jobs.h"
#include "web/fetch.h"

namespace haoduan {

void runWindowProgram(WindowProgramHost& host, const DefaultFolderPlaces& places) {
  initWebAccess();
  auto* state = new SharedState;
  state->defaultFolder = chooseDefaultFolder(places);
  if (!host.openWindow(*state)) std::_Exit(1);
  host.runEventLoop();
  host.releaseJobs();
  endWindowProgram(*state);
}

void windowClosing(SharedState& state) {
  state.stopWriting = true;
  // No message is shown any more: jobs waiting for their turn go on.
  state.messageTurns.close();
}

}  // namespace haoduan
