// A large sample against the whole list it is drawn from, as users run them:
// `haoduan generate 浙江省 --source offline --sample 60000000` (about a
// quarter of the province's numbers) against the same command writing every
// number of the province, both to /dev/null, alternating, in one run. Prints
// each round, the median time ratio (target <= 2) and the peak memory of each
// process (ru_maxrss; target < 64 MB for the sample). A smoke run draws
// 400000 of 舟山's 13x segments' numbers once.
//
// Usage: bench_sample [--smoke] [rounds] [sample size]   (default 3, 60000000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_process.h"

using namespace haoduan::bench;

int main(int argc, char** argv) {
  readSmokeSwitch(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(3, 1);
  const std::string size = argc > 2 ? argv[2] : sized<std::string>("60000000", "400000");
  std::vector<std::string> whole = {HAODUAN_PROGRAM, "generate", "浙江省", "--source",
                                    "offline",       "-q",       "-o",     "-"};
  const char* place = "浙江省";
  if (smoke()) {
    whole.insert(whole.end(), {"舟山", "--prefix", "130,131,132,133,134,135,136,137,138,139"});
    place = "浙江省 舟山 13x";
  }
  std::vector<double> ratios;
  long wholePeak = 0;
  long samplePeak = 0;
  for (int r = 0; r < rounds; ++r) {
    std::vector<std::string> sample = whole;
    sample.insert(sample.end(), {"--sample", size, "--seed", std::to_string(r + 1)});
    long peak = 0;
    double tw, ts;
    // Alternating the order keeps either side from always running second.
    if (r % 2 == 0) {
      tw = timeProcess(whole, "/dev/null", nullptr, &peak);
      wholePeak = std::max(wholePeak, peak);
      ts = timeProcess(sample, "/dev/null", nullptr, &peak);
      samplePeak = std::max(samplePeak, peak);
    } else {
      ts = timeProcess(sample, "/dev/null", nullptr, &peak);
      samplePeak = std::max(samplePeak, peak);
      tw = timeProcess(whole, "/dev/null", nullptr, &peak);
      wholePeak = std::max(wholePeak, peak);
    }
    ratios.push_back(ts / tw);
    std::printf("  round %d: whole province %.3f s, sample of %s %.3f s\n", r + 1, tw, size.c_str(),
                ts);
    std::fflush(stdout);
  }
  std::printf("sample: sample of %s / whole %s time, median %.2f (target <= 2)\n", size.c_str(),
              place, figure("sample / whole", median(ratios)));
  std::printf("sample: peak memory %.1f MB for the sample (target < 64), %.1f MB for the whole\n",
              figure("sample peak", samplePeak / 1024.0), figure("whole peak", wholePeak / 1024.0));
  return 0;
}
