// The `haoduan` program as a process: signals and resource limits, which an
// in-process run cannot show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "support/hostile_server.h"
#include "support/temp_dir.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
constexpr size_t kBlock = 130000;  // one seven-digit segment's numbers

// A running haoduan with its standard output and error on pipes.
class Program {
 public:
  // pipeInput: standard input is a pipe the test writes to (input()), held
  // open until the test closes it; otherwise /dev/null. outputPath: standard
  // output goes to this file or device instead of the pipe.
  explicit Program(const std::vector<std::string>& args, long fileSizeLimit = -1,
                   bool pipeInput = false, const char* outputPath = nullptr) {
    int out[2], err[2], in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    if (pipeInput && ::pipe2(in, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (outputPath != nullptr) {
        ::dup2(::open(outputPath, O_WRONLY), STDOUT_FILENO);
      } else {
        ::dup2(out[1], STDOUT_FILENO);
      }
      ::dup2(err[1], STDERR_FILENO);
      if (pipeInput) {
        ::dup2(in[0], STDIN_FILENO);
      } else {
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
      }
      if (fileSizeLimit >= 0) {
        rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<char*> argv;
      static std::string program = HAODUAN_PROGRAM;
      argv.push_back(program.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (pipeInput) {
      ::close(in[0]);
      in_ = in[1];
    }
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
    if (in_ >= 0) ::close(in_);
  }

  void signal(int sig) { ::kill(pid_, sig); }

  // Writes to standard input and waits (up to 10 s) until the program took it all.
  bool input(const std::string& text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    return waitUntilDrained(in_);
  }

  // Ends within `seconds` or is killed (SIGKILL): the exit code as finish().
  int finishWithin(int seconds) {
    std::thread killer([this, seconds] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (std::chrono::steady_clock::now() < end) {
        if (ended_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::kill(pid_, SIGKILL);
    });
    const int rc = finish();
    ended_ = true;
    killer.join();
    return rc;
  }

  // Closes standard input (the end of what is typed).
  void endInput() {
    ::close(in_);
    in_ = -1;
  }

  // Reads what standard output has within `seconds`, without waiting for
  // more once something came (kept in outText).
  std::string outputWithin(int seconds) {
    pollfd p{out_, POLLIN, 0};
    std::string got;
    if (::poll(&p, 1, seconds * 1000) == 1) {
      char buf[4096];
      const ssize_t r = ::read(out_, buf, sizeof buf);
      if (r > 0) got.assign(buf, static_cast<size_t>(r));
    }
    outText += got;
    return got;
  }

  // Reads standard output until `bytes` arrived or it ended; false at its end.
  bool readOut(size_t bytes) {
    char buf[65536];
    while (outBytes < bytes) {
      ssize_t r = ::read(out_, buf, sizeof buf);
      if (r <= 0) return false;
      outBytes += static_cast<size_t>(r);
      if (keepOut) outText.append(buf, static_cast<size_t>(r));
    }
    return true;
  }

  // Reads both pipes to their end and returns the exit code (128 + signal
  // for a process the signal killed).
  int finish() {
    readOut(SIZE_MAX);
    char buf[4096];
    for (ssize_t r; (r = ::read(err_, buf, sizeof buf)) > 0;) errText.append(buf, r);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  size_t outBytes = 0;
  bool keepOut = false;
  std::string outText, errText;

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1, in_ = -1;
  bool waited_ = false;
  std::atomic<bool> ended_{false};

 public:
  // Waits (up to 10 s) until nothing is left unread in a pipe or FIFO.
  // Waits (up to 20 s) until the program has `path` open.
  bool waitUntilOpen(const std::string& path) const {
    const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator(fds, ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == path) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static bool waitUntilDrained(int fd) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      int queued = 0;
      if (::ioctl(fd, FIONREAD, &queued) != 0) return false;
      if (queued == 0) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

std::string segmentFile(const test::TempDir& dir, int members) {
  std::string text;
  for (int i = 0; i < members; ++i) text += std::to_string(1300000 + i) + "\n";
  const std::string path = dir.path() + "/segments.txt";
  test::writeFile(path, text);
  return path;
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) while numbers stream
// out: the output ends at a block boundary, the program says how far it got
// and exits 128 + the signal.
TEST(CliProcess, SignalsStopTheWritingAtABlockBoundary) {
  test::TempDir dir;
  const std::string segments = segmentFile(dir, 2000);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Program p({"generate", "浙江省", "--segments", segments, "-o", "-"});
    ASSERT_TRUE(p.readOut(3 * kBlock + 17));  // stopped inside a block on purpose
    p.signal(sig);
    EXPECT_EQ(p.finish(), 128 + sig);
    EXPECT_EQ(p.outBytes % kBlock, 0u) << p.outBytes;
    EXPECT_LT(p.outBytes, 2000 * kBlock);
    EXPECT_NE(p.errText.find("已中断"), std::string::npos) << p.errText;
  }
}

// A file-size limit (ulimit -f) is a write failure like a full disk, not a
// killed process: the file keeps whole blocks only and the message says so.
TEST(CliProcess, FileSizeLimitLeavesWholeBlocks) {
  test::TempDir dir;
  const std::string segments = segmentFile(dir, 20);
  const std::string out = dir.path() + "/out.txt";
  Program p({"generate", "浙江省", "--segments", segments, "-o", out}, 1000000);
  EXPECT_EQ(p.finish(), 1);
  EXPECT_EQ(fs::file_size(out), 7 * kBlock);
  EXPECT_NE(p.errText.find("文件超出了允许的最大大小"), std::string::npos) << p.errText;
  EXPECT_NE(p.errText.find("已完整写出 7 / 20 个号码段"), std::string::npos) << p.errText;
  EXPECT_NE(p.errText.find("写到一半的号码段已从文件中删去"), std::string::npos) << p.errText;
}

// Standard output on a device that is full says so in the words a full disk
// gets for a file, whatever the command.
TEST(CliProcess, FullStandardOutputIsAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  test::TempDir dir;
  const std::string segments = segmentFile(dir, 2);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"generate", "浙江省", "--segments", segments, "-o", "-"},
       "haoduan: 写出失败：写入标准输出时出错（磁盘已满）。已完整写出 0 / 2 个号码段"},
      {{"generate", "浙江省", "--segments", segments, "--format", "csv", "-o", "-"},
       "文件：（标准输出）\n原因：磁盘已满\n"},
      {{"cities", "浙江省"}, "haoduan: 写入标准输出时出错（磁盘已满）\n"},
      {{"segments", "浙江省", "杭州", "--source", "offline"},
       "haoduan: 写入标准输出时出错（磁盘已满）\n"},
      {{"lookup", "13805718888"}, "haoduan: 写入标准输出时出错（磁盘已满）\n"},
      {{"--help"}, "haoduan: 无法写出帮助：写入标准输出时出错（磁盘已满）\n"},
      {{"data", "export"}, "写入标准输出时出错（磁盘已满）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Program p(c.args, -1, false, "/dev/full");
    EXPECT_EQ(p.finish(), 1);
    EXPECT_NE(p.errText.find(c.says), std::string::npos) << p.errText;
  }
}

// Numbers typed one by one (standard input held open) are answered as each
// line comes, not when the input ends.
TEST(CliProcess, TypedNumbersAreAnsweredAtOnce) {
  Program p({"lookup", "-"}, -1, true);
  ASSERT_TRUE(p.input("13003601234\n"));
  EXPECT_EQ(p.outputWithin(10), "13003601234\t浙江省\t杭州\t中国联通\n");
  ASSERT_TRUE(p.input("+\n"));
  EXPECT_EQ(p.outputWithin(10), "+\t错误：没有数字\n");
  p.endInput();
  EXPECT_EQ(p.finish(), 1);
  EXPECT_NE(p.errText.find("有 1 行不是号码"), std::string::npos) << p.errText;
}

// Ctrl+C (or the terminal closing) during a harvest that waits on a silent
// page: the program stops at once, prints what it found and says it was
// interrupted.
TEST(CliProcess, InterruptedHarvestPrintsWhatItFound) {
  for (int sig : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    test::HostileServer site;
    cli::serveHarvestThatWaits(site, 1);
    Program p({"segments", "浙江省", "杭州", "--source", "site", "--site", site.url("/")});
    p.keepOut = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (site.requestsTo("//haoduan/139/hangzhou.htm") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(site.requestsTo("//haoduan/139/hangzhou.htm"), 1);
    const auto signalled = std::chrono::steady_clock::now();
    p.signal(sig);
    EXPECT_EQ(p.finish(), 128 + sig);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_EQ(p.outText, "1300500\n");
    EXPECT_NE(p.errText.find("已中断"), std::string::npos) << p.errText;
    EXPECT_EQ(p.errText.find("未能获取"), std::string::npos) << p.errText;
  }
}

// A signal while the input is still being read (standard input held open, a
// FIFO that never ends, an endless device) stops the reading at once: the
// program says so, exits 128 + the signal and creates no file.
TEST(CliProcess, SignalsStopReadingInputAtOnce) {
  enum class Feed { stdinPipe, fifo, none };
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "OUT" becomes the output file, "FIFO" the FIFO
    Feed feed;
    std::string text;
    int sig;
  };
  const std::vector<Case> cases = {
      {"segments from stdin",
       {"generate", "浙江省", "--segments", "-", "-o", "OUT"},
       Feed::stdinPipe,
       "1300000\n1300001\n",
       SIGINT},
      {"exclusions from stdin",
       {"generate", "浙江省", "杭州", "--source", "offline", "--exclude", "-", "-o", "OUT"},
       Feed::stdinPipe,
       "13800138000\n",
       SIGTERM},
      {"lookup from stdin", {"lookup", "-"}, Feed::stdinPipe, "13800138000\n", SIGINT},
      {"segment file that never ends",
       {"generate", "浙江省", "--segments", "FIFO", "-o", "OUT"},
       Feed::fifo,
       "1300000\n",
       SIGTERM},
      {"exclusions from /dev/zero",
       {"generate", "浙江省", "杭州", "--source", "offline", "--exclude", "/dev/zero", "-o", "OUT"},
       Feed::none,
       "",
       SIGINT},
      {"exclusions from /dev/zero, SIGTERM",
       {"generate", "浙江省", "杭州", "--source", "offline", "--exclude", "/dev/zero", "-o", "OUT"},
       Feed::none,
       "",
       SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string out = dir.path() + "/out.txt";
    const std::string fifo = dir.path() + "/fifo";
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "OUT") a = out;
      if (a == "FIFO") a = fifo;
    }
    int fifoFd = -1;
    if (c.feed == Feed::fifo) {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      // Read-write: the open does not wait for the program, which keeps it open.
      fifoFd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fifoFd, 0);
    }
    Program p(args, -1, c.feed == Feed::stdinPipe);
    if (c.feed == Feed::stdinPipe) {
      ASSERT_TRUE(p.input(c.text));
    }
    if (c.feed == Feed::fifo) {
      ASSERT_EQ(::write(fifoFd, c.text.data(), c.text.size()), static_cast<ssize_t>(c.text.size()));
      ASSERT_TRUE(Program::waitUntilDrained(fifoFd));
    }
    // The signal comes once the program is in the reading: it took what was
    // written (the pipe and the FIFO are drained), or it holds the endless
    // device open. The input never ends, so only the signal can end the run;
    // the time allowed is a hang's bound, not a figure.
    if (c.feed == Feed::none) {
      ASSERT_TRUE(p.waitUntilOpen("/dev/zero"));
    }
    p.signal(c.sig);
    EXPECT_EQ(p.finishWithin(30), 128 + c.sig) << p.errText;
    EXPECT_NE(p.errText.find("已中断"), std::string::npos) << p.errText;
    EXPECT_FALSE(fs::exists(out));
    if (fifoFd >= 0) ::close(fifoFd);
  }
}

// A press during the harvest, then the writing of what it found: the press
// stopped the harvest only, and the next one stops the writing at a whole
// block.
TEST(CliProcess, PressDuringHarvestLeavesTheWritingToTheNextPress) {
  test::HostileServer site;
  cli::serveHarvestThatWaits(site, 60);
  Program p({"generate", "浙江省", "杭州", "--source", "site", "--site", site.url("/"), "-o", "-"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (site.requestsTo("//haoduan/139/hangzhou.htm") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(site.requestsTo("//haoduan/139/hangzhou.htm"), 1);
  // The harvest ends only once the handler has taken the press, so this
  // ordering holds whenever the signal is delivered.
  p.signal(SIGINT);
  // The writing has begun and waits on the full pipe.
  ASSERT_TRUE(p.readOut(3 * kBlock + 17));
  p.signal(SIGINT);
  EXPECT_EQ(p.finishWithin(20), 130);
  EXPECT_EQ(p.outBytes % kBlock, 0u) << p.outBytes;
  EXPECT_LT(p.outBytes, 60 * kBlock);
  EXPECT_NE(p.errText.find("已中断获取"), std::string::npos) << p.errText;
  EXPECT_NE(p.errText.find("已中断：标准输出收到"), std::string::npos) << p.errText;
}

}  // namespace
}  // namespace haoduan
