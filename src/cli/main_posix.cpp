// The `haoduan` program: process set-up around runCli.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  if (interrupt.press(sig)) {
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

// Standard output through its descriptor, keeping the errno of a write that
// failed, so that a full disk behind a device or pipe (> /dev/full) is named
// as one; the stream library only knows that a write failed.
class DescriptorOutput : public std::streambuf {
 public:
  DescriptorOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
  int lastError() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Large blocks (numbers come in 130 KB) go straight out.
    if (n < static_cast<std::streamsize>(sizeof buffer_) / 2) {
      std::streamsize done = 0;
      while (done < n) {
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), n - done);
        traits_type::copy(pptr(), s + done, static_cast<size_t>(room));
        pbump(static_cast<int>(room));
        done += room;
      }
      return done;
    }
    if (!drain()) return 0;
    return static_cast<std::streamsize>(writeAll(s, static_cast<size_t>(n)));
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  // Everything buffered out; false (the rest dropped) on a failed write.
  bool drain() {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    const size_t done = writeAll(pbase(), n);
    setp(buffer_, buffer_ + sizeof buffer_);
    return done == n;
  }

  size_t writeAll(const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t k = ::write(STDOUT_FILENO, p + done, n - done);
      if (k > 0) {
        done += static_cast<size_t>(k);
      } else if (k < 0 && errno == EINTR) {
        continue;
      } else {
        error_ = k < 0 ? errno : EIO;
        break;
      }
    }
    return done;
  }

  char buffer_[65536];
  int error_ = 0;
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
  DescriptorOutput stdoutBuffer;
  std::ostream out(&stdoutBuffer);
  env.standardOutputError = [&stdoutBuffer] { return stdoutBuffer.lastError(); };
  std::vector<std::string> args(argv + 1, argv + argc);
  InterruptibleInput input;
  std::istream in(&input);
  const int rc = haoduan::cli::runCli(std::move(args), in, out, std::cerr, env);
  out.flush();
  return rc;
}
