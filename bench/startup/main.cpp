// Start-up and bulk lookup of the whole program, each case against its
// reference as the median of paired runs (reference, program, reference,
// program ...), so both see the same load of a shared machine:
//   --version, provinces, one-number lookup (built-in data, and data
//   imported into a temporary data folder)      against `true`;
//   1,000,000 and 10,000,000 numbers through `haoduan lookup -`
//                                                against `cut -c1-7`.
// With --before PROGRAM an earlier build is timed in the same pairs, and its
// ratios are printed beside this build's. Last, the shared libraries a
// one-number lookup loads (the loader's own account, LD_DEBUG=files).
//
// A smoke run makes one round of each, the bulk cases of 10,000 and 100,000
// numbers.
//
// Usage: bench_startup [--smoke] [--before PROGRAM] [rounds] [folder]
//        (default: 31 rounds for start-up, a fifth of them for the bulk
//        cases; the temporary folder)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_process.h"

using namespace haoduan::bench;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Runs args with extra environment entries, standard input from `input`,
// standard output to /dev/null and standard error to `errorFile` (or
// /dev/null); the wall seconds from spawn to exit. Dies on failure.
double run(Args args, const std::vector<std::string>& env, const std::string& input = "/dev/null",
           const std::string& errorFile = "/dev/null") {
  // An entry given replaces the inherited one of its name: the loader and
  // getenv() read the first, so a data folder set outside would win.
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
      return std::string_view(given).substr(0, given.find('=') + 1) == name;
    });
    if (!replaced) envText.emplace_back(entry);
  }
  for (const std::string& e : env) envText.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const double t0 = now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    die("cannot start " + args[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = now() - t0;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  return t;
}

struct Case {
  std::string name;
  Args reference;
  Args args;  // args[0] is replaced by the program timed
  std::vector<std::string> env;
  std::string input = "/dev/null";
  bool bulk = false;
};

struct Figures {
  double reference;  // median seconds
  double program;
  double ratio;  // median of the paired ratios
};

Figures timePairs(Case c, const std::string& program, int rounds) {
  Args args = c.args;
  args[0] = program;
  // One warm-up of each: the page cache, not the first run, is measured.
  run(c.reference, c.env, c.input);
  run(args, c.env, c.input);
  std::vector<double> refs, progs, ratios;
  for (int i = 0; i < rounds; ++i) {
    const double r = run(c.reference, c.env, c.input);
    const double p = run(args, c.env, c.input);
    refs.push_back(r);
    progs.push_back(p);
    ratios.push_back(p / r);
  }
  return {median(refs), median(progs), median(ratios)};
}

// n numbers, one a line, over the mobile range (a few of them outside the data).
void writeNumbers(const std::string& path, long n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(29);
  std::string buffer;
  for (long i = 0; i < n; ++i) {
    char line[13];
    std::snprintf(line, sizeof line, "1%010llu",
                  static_cast<unsigned long long>(3000000000ULL + random() % 7000000000ULL));
    buffer.append(line, 11);
    buffer += '\n';
    if (buffer.size() > (1u << 20)) {
      out << buffer;
      buffer.clear();
    }
  }
  out << buffer;
  if (!out) die("cannot write " + path);
}

// The objects the loader maps for one run (LD_DEBUG=files): the program's
// libraries and those opened later, by file name.
std::set<std::string> librariesOf(const Args& args, const std::vector<std::string>& env,
                                  const std::string& folder) {
  const std::string log = folder + "/ld-debug.txt";
  std::vector<std::string> withDebug = env;
  withDebug.push_back("LD_DEBUG=files");
  run(args, withDebug, "/dev/null", log);
  std::ifstream in(log);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("file=");
    if (at == std::string::npos || line.find("generating link map") == std::string::npos) continue;
    const auto end = line.find_first_of(" \t[", at + 5);
    names.insert(line.substr(at + 5, end - at - 5));
  }
  fs::remove(log);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  readSmokeSwitch(argc, argv);
  std::string before;
  int rounds = sized(31, 1);
  std::string base;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--before" && i + 1 < argc) {
      before = argv[++i];
    } else {
      rest.push_back(a);
    }
  }
  if (!rest.empty()) rounds = std::max(3, std::atoi(rest[0].c_str()));
  if (rest.size() > 1) base = rest[1];
  const int bulkRounds = smoke() ? rounds : std::max(3, rounds / 5);

  const std::string folder = ownFolder(base, "haoduan-bench-startup");
  fs::create_directories(folder + "/builtin");
  const std::string builtIn = "XDG_DATA_HOME=" + folder + "/builtin";
  const std::vector<std::string> programs = before.empty()
                                                ? std::vector<std::string>{HAODUAN_PROGRAM}
                                                : std::vector<std::string>{HAODUAN_PROGRAM, before};
  // The imported data, a data folder for each program (each stores what it
  // reads at start): the same file the build's data comes from.
  std::vector<std::string> imported;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const std::string home = folder + "/imported-" + std::to_string(i);
    fs::create_directories(home);
    imported.push_back("XDG_DATA_HOME=" + home);
    run({programs[i], "data", "import", HAODUAN_SEGMENT_DATA, "--force"}, {imported.back()});
  }
  const long small = sized(1000000L, 10000L), large = sized(10000000L, 100000L);
  const std::string million = folder + "/small.txt";
  const std::string tenMillion = folder + "/large.txt";
  writeNumbers(million, small);
  writeNumbers(tenMillion, large);
  const auto bulkName = [](long n) {
    return "lookup " + (n >= 1000000 ? std::to_string(n / 1000000) + " M" : std::to_string(n)) +
           " numbers";
  };

  const Args truth = {"true"};
  const Args cut = {"cut", "-c1-7"};
  const std::vector<Case> cases = {
      {"--version", truth, {"", "--version"}, {builtIn}},
      {"provinces", truth, {"", "provinces"}, {builtIn}},
      {"lookup 1 number, built-in data", truth, {"", "lookup", "13800138000"}, {builtIn}},
      {"lookup 1 number, imported data", truth, {"", "lookup", "13800138000"}, {}},
      {bulkName(small), cut, {"", "lookup", "-"}, {builtIn}, million, true},
      {bulkName(large), cut, {"", "lookup", "-"}, {builtIn}, tenMillion, true},
  };

  std::printf("%d rounds (bulk cases %d); medians of paired runs\n", rounds, bulkRounds);
  std::printf("%-32s %-10s %10s %10s %8s", "case", "against", "reference", "haoduan", "ratio");
  if (!before.empty()) std::printf(" %10s %8s", "before", "ratio");
  std::printf("\n");
  for (const Case& c : cases) {
    const int n = c.bulk ? bulkRounds : rounds;
    // A case without an environment of its own runs on the imported data.
    Case mine = c;
    if (mine.env.empty()) mine.env = {imported[0]};
    const Figures now = timePairs(mine, HAODUAN_PROGRAM, n);
    std::printf("%-32s %-10s %8.2fms %8.2fms %7.2fx", c.name.c_str(), c.reference[0].c_str(),
                now.reference * 1e3, now.program * 1e3, figure(c.name.c_str(), now.ratio));
    if (!before.empty()) {
      Case theirs = c;
      if (theirs.env.empty()) theirs.env = {imported[1]};
      const Figures then = timePairs(theirs, before, n);
      std::printf(" %8.2fms %7.2fx", then.program * 1e3, figure(c.name.c_str(), then.ratio));
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  for (const std::string& p : programs) {
    const std::set<std::string> libs = librariesOf({p, "lookup", "13800138000"}, {builtIn}, folder);
    std::printf("\n%s: a one-number lookup loads %zu shared objects:\n", p.c_str(), libs.size());
    for (const std::string& l : libs) std::printf("  %s\n", l.c_str());
  }
  return 0;
}
