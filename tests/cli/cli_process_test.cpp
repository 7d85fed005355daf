// The `haoduan` program as a process: signals and resource limits, which an
// in-process run cannot show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/hostile_server.h"
#include "support/temp_dir.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
constexpr size_t kBlock = 130000;  // one seven-digit segment's numbers

// A running haoduan with its standard output and error on pipes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, long fileSizeLimit = -1) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      int devNull = ::open("/dev/null", O_RDONLY);
      ::dup2(devNull, STDIN_FILENO);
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
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  void signal(int sig) { ::kill(pid_, sig); }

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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  size_t outBytes = 0;
  bool keepOut = false;
  std::string outText, errText;

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool waited_ = false;
};

std::string segmentFile(const test::TempDir& dir, int members) {
  std::string text;
  for (int i = 0; i < members; ++i) text += std::to_string(1300000 + i) + "\n";
  const std::string path = dir.path() + "/segments.txt";
  test::writeFile(path, text);
  return path;
}

// SIGINT and SIGTERM while numbers stream out: the output ends at a block
// boundary, the program says how far it got and exits 128 + the signal.
TEST(CliProcess, SignalsStopTheWritingAtABlockBoundary) {
  test::TempDir dir;
  const std::string segments = segmentFile(dir, 2000);
  for (int sig : {SIGINT, SIGTERM}) {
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

// Ctrl+C during a harvest that waits on a silent page: the program stops at
// once, prints what it found and says it was interrupted.
TEST(CliProcess, InterruptedHarvestPrintsWhatItFound) {
  test::HostileServer site;
  site.on("/haoduan/hangzhou/",
          test::hostile::ok("<a href=\"/haoduan/130/hangzhou.htm\">130</a>\n"
                            "<a href=\"/haoduan/139/hangzhou.htm\">139</a>\n"));
  site.on("//haoduan/130/hangzhou.htm",
          test::hostile::ok("<a href=\"/haoduan/hangzhou/1300571.htm\">x</a>"));
  site.on("//haoduan/139/hangzhou.htm", test::hostile::silence());
  Program p({"segments", "浙江省", "杭州", "--source", "site", "--site", site.url("/")});
  p.keepOut = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (site.requestsTo("//haoduan/139/hangzhou.htm") == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(site.requestsTo("//haoduan/139/hangzhou.htm"), 1);
  const auto signalled = std::chrono::steady_clock::now();
  p.signal(SIGINT);
  EXPECT_EQ(p.finish(), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
  EXPECT_EQ(p.outText, "1300571\n");
  EXPECT_NE(p.errText.find("已中断"), std::string::npos) << p.errText;
  EXPECT_EQ(p.errText.find("未能获取"), std::string::npos) << p.errText;
}

}  // namespace
}  // namespace haoduan
