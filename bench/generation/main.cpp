// Generation throughput against a plain sequential write of the same number of
// bytes to the same folder, measured in one run, and the job's resident memory
// for a small and a large list.
//
// Usage: bench_generation [folder]   (default: the system's temporary folder)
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

constexpr int kMembers = 1000;
constexpr size_t kBlockBytes = 130000;
constexpr int kRounds = 7;

using bench::now;

std::string segmentsText(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(1300000 + i % 8700000) + " ";
  return text;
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
  Job(const std::string& folder, int members) {
    controls.setEditText(EditBox::path, utf8ToGbk(folder + "/"));
    controls.comboInsert(ComboBox::province, 0, gbk("浙江省"));
    controls.setComboSelection(ComboBox::province, 0);
    controls.comboInsert(ComboBox::city, 0, gbk("杭州,hangzhou"));
    controls.setComboSelection(ComboBox::city, 0);
    controls.setEditText(EditBox::segments, Text(segmentsText(members)));
  }
  bool run() {
    state.generationBusy = true;
    runGeneration(controls, state);
    auto m = controls.messages();
    return m.size() == 1 && m[0] == gbk("写出完毕！");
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
  Job job(folder, kMembers);
  double t0 = now();
  bool ok = job.run();
  double t = now() - t0;
  if (!ok || fs::file_size(file) != kMembers * kBlockBytes) {
    std::fprintf(stderr, "generation failed: %s\n", gbkToUtf8(job.controls.messages()[0]).c_str());
    std::exit(1);
  }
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
  if (fd < 0) std::exit(1);
  for (int i = 0; i < kMembers; ++i) {
    size_t done = 0;
    while (done < chunk.size()) {
      ssize_t r = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (r <= 0) std::exit(1);
      done += static_cast<size_t>(r);
    }
  }
  if (toDisk) ::fsync(fd);
  ::close(fd);
  return now() - t0;
}

// Runs in a child process of its own, so memory the parent freed and kept
// (earlier rounds, the other size) cannot hide the job's own peak.
void memoryFor(const std::string& folder, const std::string& file, int members) {
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) return;
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return;
  }
  Job job(folder, members);  // the box text is the window's memory, not the job's
  long before = statusKb("VmRSS");
  bool reset = resetPeak();
  double t0 = now();
  bool ok = job.run();
  double t = now() - t0;
  long peak = statusKb("VmHWM");
  uintmax_t size = fs::file_size(file);
  fs::remove(file);
  std::printf(
      "memory %5d members: %s, %.2f GB written in %.2f s, resident peak %+ld kB over %ld kB%s\n",
      members, ok ? "ok" : "FAILED", size / 1e9, t, peak - before, before,
      reset ? "" : " (peak not reset: figure is the process peak)");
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
                round + 1, kMembers * kBlockBytes / j / 1e6, kMembers * kBlockBytes / p / 1e6,
                p / j);
  }
  std::vector<double> ratios;
  double jobTotal = 0, plainTotal = 0;
  for (int r = 0; r < rounds; ++r) {
    ratios.push_back(plainTimes[r] / jobTimes[r]);
    jobTotal += jobTimes[r];
    plainTotal += plainTimes[r];
  }
  const double bytes = double(kMembers) * kBlockBytes * rounds;
  std::printf(
      "%s, all rounds: job %.1f MB/s, plain write %.1f MB/s, ratio %.3f; median round ratio %.3f "
      "(target >= 0.9)\n",
      label, bytes / jobTotal / 1e6, bytes / plainTotal / 1e6, plainTotal / jobTotal,
      bench::median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  std::string folder = parent + "/haoduan-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string jobFile = folder + "/浙江省_杭州.txt";
  const std::string plainFile = folder + "/plain.bin";

  // First, while no job has run in this process yet.
  memoryFor(folder, jobFile, 10);
  memoryFor(folder, jobFile, 10000);

  std::printf("generation: %d seven-digit segments = %zu bytes per run, folder %s\n", kMembers,
              kMembers * kBlockBytes, folder.c_str());
  compare("page cache", folder, jobFile, plainFile, false, kRounds);
  compare("to disk (fsync)", folder, jobFile, plainFile, true, 3);

  fs::remove_all(folder);
  return 0;
}
