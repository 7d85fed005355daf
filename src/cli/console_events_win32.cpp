#include "cli/console_events_win32.h"

#include <csignal>

namespace haoduan::cli {
namespace {

std::atomic<CliInterrupt*> target{nullptr};
std::atomic<const std::atomic<bool>*> done{nullptr};

}  // namespace

void watchConsoleEvents(CliInterrupt* interrupt, const std::atomic<bool>* finished) {
  target = interrupt;
  done = finished;
  interrupt->presses = 0;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
      // A third press ends the process at once, for a command that cannot
      // get to a stop. The count is the interrupt's own, which generate
      // sets back when it writes what a cut-short harvest found.
      CliInterrupt* interrupt = target.load();
      return interrupt != nullptr && !interrupt->press(SIGINT) ? TRUE : FALSE;
    }
    default: {
      // The process ends when this returns: give the command a few seconds
      // to finish its block first.
      if (CliInterrupt* interrupt = target.load()) interrupt->ask(SIGTERM);
      const std::atomic<bool>* finished = done.load();
      for (int i = 0; i < 40 && !(finished != nullptr && finished->load()); ++i) Sleep(100);
      return FALSE;
    }
  }
}

}  // namespace haoduan::cli
