// The `haoduan` program: process set-up around runCli.
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "web/fetch.h"

int main(int argc, char** argv) {
  haoduan::initWebAccess();
  // Numbers to standard output come in blocks of 130 KB; the C stdio sync
  // would cost more than the formatting.
  std::ios::sync_with_stdio(false);

  haoduan::cli::CliEnvironment env;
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
