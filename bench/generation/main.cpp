// Generation throughput against a plain sequential write of the same number of
// bytes to the same folder, measured in one run, and the job's resident memory
// for a small and a large list. Every run's file is checked (its size, first and
// last number); a run that failed ends the benchmark with exit code 1.
//
// Usage: bench_generation [--smoke] [folder]   (default: the system's temporary folder)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/generation_job.h"
#include "bench_timing.h"
#include "support/fake_controls.h"
#include "text/encoding.h"

using namespace haoduan;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBlockBytes = 130000;

using bench::die;
using bench::now;

// Members of a timed run, and rounds: set in main (smaller in a smoke run).
int runMembers = 1000;
int pageRounds = 7;
int diskRounds = 3;

// Member i is segment 1300000 + i, so a file of n members starts with
// 13000000000 and ends with segment 1300000 + n - 1's last number.
std::string segmentsText(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(1300000 + i) + " ";
  return text;
}

// Empty when the file holds what a run of `members` writes, else what is wrong.
std::string checkFile(const std::string& file, int members) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec) return "no file " + file;
  const uintmax_t expected = uintmax_t(members) * kBlockBytes;
  if (size != expected) {
    return file + " holds " + std::to_string(size) + " bytes, not " + std::to_string(expected);
  }
  std::ifstream in(file, std::ios::binary);
  char first[13], last[13];
  in.read(first, sizeof first);
  in.seekg(-static_cast<std::streamoff>(sizeof last), std::ios::end);
  in.read(last, sizeof last);
  if (!in) return "cannot read " + file;
  const std::string wantLast = std::to_string(1300000 + members - 1) + "9999\r\n";
  if (std::string(first, sizeof first) != "13000000000\r\n" ||
      std::string(last, sizeof last) != wantLast) {
    return file + " does not start with 13000000000 and end with " + wantLast.substr(0, 11);
  }
  return {};
}

// kB from /proc/self/status, or -1.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t len = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
      return std::atol(line.c_str() + len + 1);
    }
  }
  return -1;
}

// Lets VmHWM start again from the current resident size.
bool resetPeak() {
  int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return ok;
}

struct Job {
  test::FakeControls controls;
  SharedState state;
  GenerationReport report;
  int members;
  Job(const std::string& folder, int n) : members(n) {
    controls.setEditText(EditBox::path, utf8ToGbk(folder + "/"));
    controls.comboInsert(ComboBox::province, 0, gbk("浙江省"));
    controls.setComboSelection(ComboBox::province, 0);
    controls.comboInsert(ComboBox::city, 0, gbk("杭州,hangzhou"));
    controls.setComboSelection(ComboBox::city, 0);
    controls.setEditText(EditBox::segments, Text(segmentsText(members)));
  }
  // True when the run wrote every block and said so: one message, whose first
  // line is the finished one (the lines after it tell what was written). The
  // file is checked apart.
  bool run() {
    state.generationBusy = true;
    report = runGeneration(controls, state);
    const auto m = controls.messages();
    if (m.size() != 1) return false;
    const std::string_view text = m[0];
    return !report.failed() && !report.cancelled && report.written == members &&
           text.substr(0, text.find('\n')) == std::string_view(gbk("写出完毕！"));
  }
  // The window's message, on one line.
  std::string message() const {
    const auto m = controls.messages();
    if (m.empty()) return "no message";
    std::string text = gbkToUtf8(m.back());
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    return text;
  }
};

// Waits until the file's data is on the disk (used by the "to disk" rounds).
void syncFile(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

double timeJob(const std::string& folder, const std::string& file, bool toDisk) {
  Job job(folder, runMembers);
  double t0 = now();
  bool ok = job.run();
  double t = now() - t0;
  if (!ok) die("generation failed: " + job.message());
  if (std::string wrong = checkFile(file, runMembers); !wrong.empty()) die(wrong);
  if (toDisk) {
    syncFile(file);
    t = now() - t0;
  }
  return t;
}

double timePlainWrite(const std::string& file, bool toDisk) {
  std::vector<char> chunk(kBlockBytes, '7');
  double t0 = now();
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die("cannot create " + file);
  for (int i = 0; i < runMembers; ++i) {
    size_t done = 0;
    while (done < chunk.size()) {
      ssize_t r = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (r <= 0) die("plain write failed");
      done += static_cast<size_t>(r);
    }
  }
  if (toDisk) ::fsync(fd);
  ::close(fd);
  return now() - t0;
}

// Runs in a child process of its own, so memory the parent freed and kept
// (earlier rounds, the other size) cannot hide the job's own peak. Dies when
// the child's run failed.
void memoryFor(const std::string& folder, const std::string& file, int members) {
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      die("the run of " + std::to_string(members) + " members failed");
    }
    return;
  }
  Job job(folder, members);  // the box text is the window's memory, not the job's
  long before = statusKb("VmRSS");
  bool reset = resetPeak();
  double t0 = now();
  bool ok = job.run();
  double t = now() - t0;
  long peak = statusKb("VmHWM");
  std::error_code ec;
  uintmax_t size = fs::file_size(file, ec);
  const std::string wrong = ok ? checkFile(file, members) : job.message();
  ok = ok && wrong.empty();
  fs::remove(file, ec);
  std::printf(
      "memory %5d members: %s, %.2f GB written in %.2f s, resident peak %+ld kB over %ld kB%s\n",
      members, ok ? "ok" : "FAILED", size / 1e9, t, peak - before, before,
      reset ? "" : " (peak not reset: figure is the process peak)");
  if (!ok) std::fprintf(stderr, "%s\n", wrong.c_str());
  std::fflush(stdout);
  ::_exit(ok ? 0 : 1);
}

// Rounds of the job against the plain write; to the page cache, or to the
// disk (each side waits for its data to be on the disk).
void compare(const char* label, const std::string& folder, const std::string& jobFile,
             const std::string& plainFile, bool toDisk, int rounds) {
  std::vector<double> jobTimes, plainTimes;
  for (int round = 0; round < rounds; ++round) {
    // Alternate the order so neither side always meets the other's write-back.
    double j, p;
    if (round % 2 == 0) {
      j = timeJob(folder, jobFile, toDisk);
      fs::remove(jobFile);
      p = timePlainWrite(plainFile, toDisk);
      fs::remove(plainFile);
    } else {
      p = timePlainWrite(plainFile, toDisk);
      fs::remove(plainFile);
      j = timeJob(folder, jobFile, toDisk);
      fs::remove(jobFile);
    }
    jobTimes.push_back(j);
    plainTimes.push_back(p);
    std::printf("  %s round %d: job %.1f MB/s, plain write %.1f MB/s, ratio %.3f\n", label,
                round + 1, runMembers * kBlockBytes / j / 1e6, runMembers * kBlockBytes / p / 1e6,
                p / j);
  }
  std::vector<double> ratios;
  double jobTotal = 0, plainTotal = 0;
  for (int r = 0; r < rounds; ++r) {
    ratios.push_back(plainTimes[r] / jobTimes[r]);
    jobTotal += jobTimes[r];
    plainTotal += plainTimes[r];
  }
  const double bytes = double(runMembers) * kBlockBytes * rounds;
  std::printf(
      "%s, all rounds: job %.1f MB/s, plain write %.1f MB/s, ratio %.3f; median round ratio %.3f "
      "(target >= 0.9)\n",
      label, bytes / jobTotal / 1e6, bytes / plainTotal / 1e6,
      bench::figure("all rounds", plainTotal / jobTotal),
      bench::figure("median round ratio", bench::median(ratios)));
}

}  // namespace

int main(int argc, char** argv) {
  bench::readSmokeSwitch(argc, argv);
  runMembers = bench::sized(1000, 40);
  pageRounds = bench::sized(7, 1);
  diskRounds = bench::sized(3, 1);
  const std::string folder = bench::ownFolder(argc > 1 ? argv[1] : "", "haoduan-bench");
  const std::string jobFile = folder + "/浙江省_杭州.txt";
  const std::string plainFile = folder + "/plain.bin";

  // First, while no job has run in this process yet.
  memoryFor(folder, jobFile, 10);
  memoryFor(folder, jobFile, bench::sized(10000, 100));

  std::printf("generation: %d seven-digit segments = %zu bytes per run, folder %s\n", runMembers,
              runMembers * kBlockBytes, folder.c_str());
  compare("page cache", folder, jobFile, plainFile, false, pageRounds);
  compare("to disk (fsync)", folder, jobFile, plainFile, true, diskRounds);
  return 0;
}
