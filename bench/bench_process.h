// Programs timed as users run them (POSIX): one run of a process, its wall
// and processor time.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"

extern char** environ;

namespace haoduan::bench {

// Runs args (args[0] looked up in PATH) to its end, standard input from
// `input`, standard output and error to /dev/null, and gives the wall seconds
// from spawn to exit; *cpu, when given, gets its processor seconds (user and
// system), on a shared, loaded machine the fairer measure beside the wall
// time; *peakKb, when given, its peak resident memory in KiB (ru_maxrss).
// Dies when the program cannot start or does not exit with 0.
inline double timeProcess(std::vector<std::string> args, const std::string& input = "/dev/null",
                          double* cpu = nullptr, long* peakKb = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double t0 = now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    die("cannot start " + args[0]);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  const double t = now() - t0;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
  if (cpu != nullptr) {
    *cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return t;
}

}  // namespace haoduan::bench
