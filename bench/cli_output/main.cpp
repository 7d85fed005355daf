// The command line's two number destinations, measured in one run: CPU time
// of `haoduan generate ... -o -` into /dev/null against `-o FILE`, for the same
// segments (浙江省, every city, from the offline data). Both go through the
// one number writer, so the ratio should stay near 1 (target <= 1.5). A smoke
// run writes 舟山's 13x segments once.
//
// Usage: bench_cli_output [--smoke] [folder]   (default: the system's temporary folder)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"

namespace fs = std::filesystem;

namespace {

struct Cpu {
  double user = 0, system = 0;
};

// CPU seconds of one run of haoduan with stdout to `out`.
Cpu cpuOf(const std::vector<std::string>& args, const char* out) {
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) haoduan::bench::die("fork");
  if (child == 0) {
    int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    haoduan::bench::die("haoduan failed (status " + std::to_string(status) + ")");
  }
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

using haoduan::bench::figure;
using haoduan::bench::median;

}  // namespace

int main(int argc, char** argv) {
  haoduan::bench::readSmokeSwitch(argc, argv);
  const std::string folder = haoduan::bench::ownFolder(argc > 1 ? argv[1] : "", "haoduan-bench");
  const std::string program = HAODUAN_PROGRAM;
  const std::string file = folder + "/out.txt";
  std::vector<std::string> common = {program, "generate", "浙江省", "--source", "offline", "-q"};
  if (haoduan::bench::smoke()) {
    common.insert(common.end(), {"舟山", "--prefix", "130,131,132,133,134,135,136,137,138,139"});
  }
  const int rounds = haoduan::bench::sized(5, 1);

  // User time is the writer's own work; the file's system time is the kernel
  // copying into the page cache, which /dev/null skips, so both are shown.
  std::vector<double> userRatios, totalRatios, stdoutUser, fileUser;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> a = common, b = common;
    a.insert(a.end(), {"-o", "-"});
    b.insert(b.end(), {"-o", file});
    const Cpu s = cpuOf(a, "/dev/null");
    fs::remove(file);
    const Cpu f = cpuOf(b, "/dev/null");
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(file, ec);
    if (ec || bytes == 0) haoduan::bench::die("-o FILE wrote no file");
    fs::remove(file);
    stdoutUser.push_back(s.user);
    fileUser.push_back(f.user);
    userRatios.push_back(s.user / f.user);
    totalRatios.push_back((s.user + s.system) / (f.user + f.system));
    std::printf(
        "  round %d: -o - user %.3f s + sys %.3f s; -o FILE user %.3f s + sys %.3f s (%.0f MB)\n",
        round + 1, s.user, s.system, f.user, f.system, bytes / 1e6);
  }
  std::printf(
      "cli output: user CPU -o - into /dev/null %.3f s, -o FILE %.3f s (medians); median round "
      "ratio %.2f in user time, %.2f in user+system (target <= 1.5)\n",
      median(stdoutUser), median(fileUser), figure("user ratio", median(userRatios)),
      figure("user+system ratio", median(totalRatios)));
  return 0;
}
