// The `haoduan` program: process set-up around runCli.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "web/fetch.h"

namespace {

haoduan::cli::CliInterrupt interrupt;

// Asks the running command to stop where its output stays whole. A third
// signal ends the process at once, for a command that cannot get to a stop.
void onInterrupt(int sig) {
  interrupt.signal = sig;
  interrupt.stopHarvest = true;
  interrupt.stopWriting = true;
  if (++interrupt.presses >= 3) {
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
  // A closed terminal ends the run as SIGTERM does: whole blocks, a message.
  ::sigaction(SIGHUP, &action, nullptr);
  // A file-size limit then shows as EFBIG on the write, which the writer
  // reports and cuts back, instead of killing the process mid-block.
  ::signal(SIGXFSZ, SIG_IGN);
}

// Standard input that gives up at once when a signal asks the command to
// stop: the stream library would wait on a pipe with nothing in it, retrying
// after every signal. Reads wait in short polls so that a signal delivered
// to another thread is seen too.
class InterruptibleInput : public std::streambuf {
 protected:
  int_type underflow() override {
    for (;;) {
      if (interrupt.signalled()) return traits_type::eof();
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) throw std::runtime_error("poll");
      if (ready <= 0) continue;
      const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (n > 0) {
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0) return traits_type::eof();
      if (errno == EINTR || errno == EAGAIN) continue;
      // The stream turns this into its bad state: "无法读取标准输入".
      throw std::runtime_error("read");
    }
  }

 private:
  char buffer_[65536];
};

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
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode)) {
    env.standardOutputFile = STDOUT_FILENO;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  InterruptibleInput input;
  std::istream in(&input);
  const int rc = haoduan::cli::runCli(std::move(args), in, std::cout, std::cerr, env);
  std::cout.flush();
  return rc;
}
