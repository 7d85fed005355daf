// The `haoduan` program: process set-up around runCli.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "web/fetch.h"

namespace {

haoduan::cli::CliInterrupt interrupt;
std::atomic<int> interruptions{0};

// Asks the running command to stop where its output stays whole. A third
// signal ends the process at once, for a command that cannot get to a stop.
void onInterrupt(int sig) {
  interrupt.signal = sig;
  interrupt.stopHarvest = true;
  interrupt.stopWriting = true;
  if (++interruptions >= 3) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // A file-size limit then shows as EFBIG on the write, which the writer
  // reports and cuts back, instead of killing the process mid-block.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  installSignalHandlers();
  haoduan::initWebAccess();
  // Numbers to standard output come in blocks of 130 KB; the C stdio sync
  // would cost more than the formatting.
  std::ios::sync_with_stdio(false);

  haoduan::cli::CliEnvironment env;
  env.interrupt = &interrupt;
  env.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  winsize size{};
  if (env.stderrIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    env.terminalColumns = size.ws_col;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  const int rc = haoduan::cli::runCli(std::move(args), std::cin, std::cout, std::cerr, env);
  std::cout.flush();
  return rc;
}
