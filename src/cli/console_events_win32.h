// Ctrl+C, Ctrl+Break and the closing of the console on Windows, turned into
// the same CliInterrupt the POSIX main feeds from SIGINT, SIGTERM and SIGHUP: the
// running command stops where its output stays whole.
//
// Windows builds only. The system calls the handler on a thread of its own.
#pragma once

#include <windows.h>

#include <atomic>

#include "cli/cli.h"

namespace haoduan::cli {

// Routes the console's events to interrupt from now on. finished, set by
// main once the command is done, lets a closing console end the process as
// soon as the command got to its stop. Both must outlive the process's use.
void watchConsoleEvents(CliInterrupt* interrupt, const std::atomic<bool>* finished);

// The handler watchConsoleEvents installs (tests call it directly). Ctrl+C
// and Ctrl+Break ask for a stop (signal SIGINT) and return TRUE; the third
// returns FALSE, so the system's own handler ends the process at once. The
// console closing, a log-off or a shut-down ask for a stop (SIGTERM) and
// wait up to four seconds for finished before returning.
BOOL WINAPI onConsoleEvent(DWORD event);

}  // namespace haoduan::cli
