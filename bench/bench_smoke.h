// The one switch every benchmark reads, and how a benchmark gives up.
//
// A smoke run (HAODUAN_BENCH_SMOKE=1 in the environment, or --smoke among the
// arguments) uses small sizes and one round: a few seconds, to show that the
// benchmark still runs and prints its figures. Its figures mean nothing. CTest
// runs every benchmark so (bench/CMakeLists.txt).
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace haoduan::bench {

namespace detail {
inline bool& smokeSwitch() {
  static bool on = [] {
    const char* v = std::getenv("HAODUAN_BENCH_SMOKE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return on;
}
}  // namespace detail

// Reads the switch and takes --smoke out of the arguments, so that each
// benchmark's own arguments keep their places. Call first in main.
inline bool readSmokeSwitch(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      detail::smokeSwitch() = true;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
  return detail::smokeSwitch();
}

// True in a smoke run.
inline bool smoke() {
  return detail::smokeSwitch();
}

// The full size normally, the small one in a smoke run.
template <typename T>
T sized(T full, T small) {
  return smoke() ? small : full;
}

// Prints "<benchmark>: FAILED: what" on standard error and ends the benchmark
// (exit code 1): a benchmark that cannot give its figures must not look like
// one that did.
[[noreturn]] inline void die(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: FAILED: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// A ratio or time about to be printed: dies unless it is a finite number above
// zero (a round that measured nothing, or divided by nothing).
inline double figure(const char* what, double value) {
  if (!std::isfinite(value) || value <= 0) die(std::string("no figure for ") + what);
  return value;
}

namespace detail {
struct OwnFolders {
  pid_t owner = ::getpid();
  std::vector<std::string> paths;
};
inline OwnFolders& ownFolders() {
  static OwnFolders folders;
  return folders;
}
}  // namespace detail

// A new folder "<parent>/<prefix>-XXXXXX" (parent empty: the system's
// temporary folder) for the benchmark's files, removed with all it holds when
// the benchmark exits, also through die(); a forked child leaves it alone.
inline std::string ownFolder(std::string parent, const char* prefix) {
  if (parent.empty()) parent = std::filesystem::temp_directory_path().string();
  std::string folder = parent + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) die("cannot make a folder in " + parent);
  detail::OwnFolders& own = detail::ownFolders();
  if (own.paths.empty()) {
    std::atexit([] {
      detail::OwnFolders& o = detail::ownFolders();
      if (::getpid() != o.owner) return;
      std::error_code ec;
      for (const std::string& p : o.paths) std::filesystem::remove_all(p, ec);
    });
  }
  own.paths.push_back(folder);
  return folder;
}

}  // namespace haoduan::bench
