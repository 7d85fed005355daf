// The command-line front end `haoduan`: the window's lists and jobs as
// commands (provinces, cities, segments, generate), with number lookup
// (lookup) and the segment data in use (data).
//
// runCli is the whole program apart from the process set-up in main: it
// reads arguments and standard input from the caller and writes to the
// streams it is given, so tests run every command in-process. It runs every
// job on the calling thread.
//
// Exit codes: 0 success; 1 the job failed or may be incomplete (no response
// from the site, a file that could not be read or written); 2 a usage error,
// reported in one line on `err`.
#pragma once

#include <atomic>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace haoduan::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Set from a signal handler (SIGINT, SIGTERM, SIGHUP): reading input stops
// at once, a harvest within about a second (the page in flight is dropped),
// a generation at the next block boundary. The command then says so and exits with 128 + the
// signal.
struct CliInterrupt {
  std::atomic<bool> stopHarvest{false};
  std::atomic<bool> stopWriting{false};
  std::atomic<int> signal{0};
  // Signals so far; the handler ends the process at the third. A command
  // that goes on after a stop (generate writes what a cut-short harvest
  // found) sets it back to 0, so that the next press stops at a whole block.
  std::atomic<int> presses{0};
  // Asks for a stop without counting a press (a closing console).
  void ask(int sig) {
    signal = sig;
    stopHarvest = true;
    stopWriting = true;
  }
  // One press (or signal): true at the third, when the caller ends the process.
  bool press(int sig) {
    ask(sig);
    return ++presses >= 3;
  }
  bool signalled() const { return signal.load() != 0; }
  int exitCode() const { return 128 + signal.load(); }
};

// What the process knows about its surroundings.
struct CliEnvironment {
  // Draw the progress bar on `err` (main: standard error is a terminal).
  bool stderrIsTerminal = false;
  int terminalColumns = 80;
  // The folder generate writes to without --folder (UTF-8); empty means the
  // current directory.
  std::string defaultFolder;
  // Seconds from any fixed point, for the bar's rate and time left; empty
  // means the steady clock.
  std::function<double()> clock;
  // Standard output's descriptor when it is a regular file (main sets it):
  // numbers then go to it directly, so that a failed write (a full disk, a
  // file-size limit) is cut back to whole segments. -1: the `out` stream.
  int standardOutputFile = -1;
  // The errno-style reason of the last write to standard output that failed
  // (main sets it; a stream alone cannot say why): 0 or empty when not known.
  std::function<int()> standardOutputError;
  // Where interruptions arrive; none means the command runs to its end.
  CliInterrupt* interrupt = nullptr;
  // The pause before a failed page is asked for again; negative means the
  // harvest's own (tests shorten it).
  long retryPauseMs = -1;
  // Where text to a file or pipe may go out in another encoding than UTF-8
  // (Windows: the console's code page): the option --encoding is offered, and
  // once the arguments are read this gets its value ("" when not given,
  // else utf-8, utf8 or gbk in any case) and whether the command's standard
  // output is number data, which stays as it is.
  std::function<void(const std::string& encoding, bool dataOnStdout)> chooseEncoding;
};

// args: the arguments after the program name, UTF-8.
int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const CliEnvironment& env = {});

}  // namespace haoduan::cli
