// The offline segment data against its targets, each ratio measured in one
// run as the median of several rounds:
//   provinces  `haoduan segments P 全部 --source offline` for every province,
//              as a process each (target: under 10 ms each), and the same
//              answer in this process;
//   lookup     `haoduan lookup -` over 1,000,000 numbers against `cut -c1-7`
//              over the same file (target: at most 3);
//   start-up   `haoduan provinces` with an imported data file in place
//              against none (target: at most 1.5);
//   import     `haoduan data import` of a 4.5 MB phone.dat (target: under 1 s),
//              and of the table `haoduan data export` writes, with the first
//              `haoduan lookup` after it.
// A smoke run takes one round, 100,000 numbers and fewer start-ups.
//
// Usage: bench_offline [--smoke] [folder] [rounds]   (default: the temporary folder, 7)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_process.h"
#include "directory_cities.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "text/encoding.h"

using namespace haoduan;
using namespace haoduan::bench;
namespace fs = std::filesystem;

namespace {

// Numbers of the lookup input, and start-ups per side of a start-up round
// (fewer in a smoke run).
int lookupNumbers = 1000000;
int startups = 10;

void useDataHome(const fs::path& folder) {
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

std::vector<Text> headings() {
  std::vector<Text> out;
  for (const test::DirectoryCity& c : test::directoryCities()) {
    if (std::find(out.begin(), out.end(), c.heading) == out.end()) out.push_back(c.heading);
  }
  return out;
}

void provinces(int rounds) {
  // What any command of the program costs as a process on this machine.
  std::vector<double> base;
  for (int r = 0; r < rounds; ++r) base.push_back(timeProcess({HAODUAN_PROGRAM, "provinces"}));
  const double baseline = median(base);
  double worst = 0, worstInProcess = 0;
  std::string worstName;
  for (const Text& heading : headings()) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      times.push_back(timeProcess(
          {HAODUAN_PROGRAM, "segments", gbkToUtf8(heading), "全部", "--source", "offline"}));
    }
    // In this process: the directory's cities and the data's others.
    const double t0 = now();
    std::size_t segments = 0;
    for (const test::DirectoryCity& c : test::directoryCities()) {
      if (c.heading == heading) segments += offlineSegments(c.heading, c.name).size() / 8;
    }
    for (const Text& extra : offlineExtraCities(heading)) {
      segments += offlineSegments(heading, extra).size() / 8;
    }
    const double inProcess = now() - t0;
    const double m = median(times);
    std::printf("  %s 全部: %zu segments, process %.1f ms, in process %.2f ms\n",
                gbkToUtf8(heading).c_str(), segments, m * 1e3, inProcess * 1e3);
    if (m > worst) {
      worst = m;
      worstName = gbkToUtf8(heading);
    }
    worstInProcess = std::max(worstInProcess, inProcess);
  }
  std::printf(
      "provinces: slowest in process %.2f ms, / 10 ms target %.3f; as a process the slowest "
      "%.1f ms (%s) beside %.1f ms for `haoduan provinces`, the difference / 10 ms %.2f\n",
      worstInProcess * 1e3, figure("slowest in process", worstInProcess / 0.010), worst * 1e3,
      worstName.c_str(), baseline * 1e3, (worst - baseline) / 0.010);
}

void lookup(const fs::path& folder, int rounds) {
  // Numbers of every segment of the data in random order, as a customer
  // list of the whole country has them.
  const SegmentTable table = builtInSegmentTable();
  std::vector<std::uint32_t> pool;
  for (const SegmentRun& run : table.runs) {
    for (std::uint32_t k = 0; k < run.count; ++k) pool.push_back(run.first + k);
  }
  const std::string input = (folder / "numbers.txt").string();
  {
    std::mt19937 random(1);
    std::string text;
    text.reserve(static_cast<size_t>(lookupNumbers) * 12);
    char line[16];
    for (int i = 0; i < lookupNumbers; ++i) {
      std::snprintf(line, sizeof line, "%07u%04u\n", pool[random() % pool.size()],
                    static_cast<unsigned>(random() % 10000));
      text += line;
    }
    std::ofstream(input, std::ios::binary) << text;
  }
  std::vector<double> ratios, cpuRatios;
  for (int r = 0; r < rounds; ++r) {
    double cutCpu = 0, oursCpu = 0;
    const double cut = timeProcess({"cut", "-c1-7"}, input, &cutCpu);
    const double ours = timeProcess({HAODUAN_PROGRAM, "lookup", "-"}, input, &oursCpu);
    ratios.push_back(ours / cut);
    cpuRatios.push_back(oursCpu / std::max(cutCpu, 1e-3));
    std::printf(
        "  round %d: haoduan lookup - %.1f ms (processor %.1f ms), cut -c1-7 %.1f ms "
        "(processor %.1f ms)\n",
        r + 1, ours * 1e3, oursCpu * 1e3, cut * 1e3, cutCpu * 1e3);
  }
  std::printf(
      "lookup: %d numbers, haoduan lookup - / cut -c1-7, median %.2f wall, %.2f "
      "processor time (target <= 3)\n",
      lookupNumbers, figure("lookup wall", median(ratios)),
      figure("lookup processor", median(cpuRatios)));
  fs::remove(input);
}

void startupAndImport(const fs::path& folder, int rounds) {
  // A phone.dat of the whole data as a newer month: what a user imports.
  SegmentTable newer = builtInSegmentTable();
  newer.month += 1;
  const std::string file = (folder / "phone.dat").string();
  const std::string bytes = writePhoneDat(newer);
  std::ofstream(file, std::ios::binary) << bytes;

  const fs::path empty = folder / "home-empty", imported = folder / "home-imported";
  fs::create_directories(empty);
  std::vector<double> imports;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(imported);
    useDataHome(imported);
    imports.push_back(timeProcess({HAODUAN_PROGRAM, "data", "import", file}));
  }
  std::printf(
      "import: %.1f MB phone.dat, `haoduan data import` median %.0f ms, / 1 s target %.2f\n",
      static_cast<double>(bytes.size()) / 1e6, median(imports) * 1e3,
      figure("import", median(imports)));

  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    useDataHome(empty);
    double without = 0, with = 0;
    for (int k = 0; k < startups; ++k) without += timeProcess({HAODUAN_PROGRAM, "provinces"});
    useDataHome(imported);
    for (int k = 0; k < startups; ++k) with += timeProcess({HAODUAN_PROGRAM, "provinces"});
    ratios.push_back(with / without);
    std::printf("  round %d: provinces x%d with an import %.1f ms, without %.1f ms\n", r + 1,
                startups, with * 1e3, without * 1e3);
  }
  std::printf(
      "start-up: `haoduan provinces` with / without an imported file, median %.2f "
      "(target <= 1.5)\n",
      figure("start-up", median(ratios)));
  // The first data use of a process that reads the import: what a command
  // that needs the data pays for it.
  std::vector<double> firstUse, firstUseBuiltIn;
  for (int r = 0; r < rounds; ++r) {
    useDataHome(imported);
    firstUse.push_back(timeProcess({HAODUAN_PROGRAM, "lookup", "13800138000"}));
    useDataHome(empty);
    firstUseBuiltIn.push_back(timeProcess({HAODUAN_PROGRAM, "lookup", "13800138000"}));
  }
  std::printf(
      "first data use: `haoduan lookup` of one number %.1f ms with the import, %.1f ms "
      "with the built-in data\n",
      median(firstUse) * 1e3, median(firstUseBuiltIn) * 1e3);

  // The exported table imported back: what a user who corrected a place does.
  const std::string table = (folder / "export.tsv").string();
  useDataHome(empty);
  timeProcess({HAODUAN_PROGRAM, "data", "export", table});
  std::vector<double> tableImports, lookupsAfter;
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(imported);
    useDataHome(imported);
    tableImports.push_back(timeProcess({HAODUAN_PROGRAM, "data", "import", table}));
    lookupsAfter.push_back(timeProcess({HAODUAN_PROGRAM, "lookup", "13800138000"}));
  }
  std::printf(
      "import of the export: %.1f MB table, `haoduan data import` median %.0f ms, / 1 s target "
      "%.2f; first `haoduan lookup` after it %.1f ms\n",
      static_cast<double>(fs::file_size(table)) / 1e6, median(tableImports) * 1e3,
      figure("import of the export", median(tableImports)), median(lookupsAfter) * 1e3);
  fs::remove(table);
  fs::remove_all(empty);
  fs::remove_all(imported);
  fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  readSmokeSwitch(argc, argv);
  // A folder of its own: two runs at once (two builds on one machine) must
  // not remove each other's files.
  const fs::path folder = ownFolder(argc > 1 ? argv[1] : "", "haoduan-bench-offline");
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : sized(7, 1);
  lookupNumbers = sized(1000000, 100000);
  startups = sized(10, 2);
  const fs::path empty = folder / "home-none";
  fs::create_directories(empty);
  useDataHome(empty);  // the built-in data, whatever the user imported
  std::printf("offline segment data: %s, %zu segments\n", segmentDataLabel().c_str(),
              builtInSegmentTable().segmentCount);
  provinces(rounds);
  lookup(folder, rounds);
  startupAndImport(folder, rounds);
  return 0;
}
