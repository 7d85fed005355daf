// The C interface of libhaoduan against the command line's lookup stream,
// over the same random numbers in one process, each measured as the median
// of several rounds:
//   haoduan_lookup_many in batches of 1024 into records the caller reuses,
//   and haoduan_lookup one number at a time, against the lookup stream's
//   long form (what `haoduan lookup --long -` runs) fed the same numbers as
//   lines from memory and writing its answers to a sink that drops them
//   (goal: the batch <= 1.2 x the stream's time per number).
// A smoke run takes one round of 100,000 numbers.
//
// Usage: bench_library [--smoke] [rounds]   (default 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "haoduan/haoduan.h"
#include "lists/number_lookup.h"
#include "numbers/output_sink.h"

using namespace haoduan;
using namespace haoduan::bench;

namespace {

// Counts what it is given and keeps none of it.
class DroppingSink final : public OutputSink {
 public:
  int write(const char*, size_t n, size_t* written) override {
    bytes += n;
    *written = n;
    return 0;
  }
  int cutBack(uint64_t) override { return 0; }
  size_t bytes = 0;
};

double timeStream(const std::string& lines, size_t numbers) {
  const double t0 = now();
  DroppingSink sink;
  LookupStream stream(sink, true);
  constexpr size_t kChunk = size_t{1} << 20;
  for (size_t at = 0; at < lines.size(); at += kChunk) {
    stream.feed(std::string_view(lines).substr(at, kChunk));
  }
  if (!stream.finish() || stream.lines() != static_cast<std::int64_t>(numbers)) {
    die("the lookup stream failed");
  }
  return now() - t0;
}

// Sums something of every answer, so that no lookup can be left out.
size_t checksum = 0;

double timeBatch(haoduan_data* h, const std::vector<const char*>& numbers) {
  const double t0 = now();
  constexpr size_t kBatch = 1024;
  std::vector<haoduan_record> records(kBatch);
  for (size_t at = 0; at < numbers.size(); at += kBatch) {
    const size_t n = std::min(kBatch, numbers.size() - at);
    if (haoduan_lookup_many(h, numbers.data() + at, nullptr, n, records.data()) != HAODUAN_OK) {
      die(haoduan_errmsg(h));
    }
    for (size_t i = 0; i < n; ++i) checksum += records[i].answer;
  }
  return now() - t0;
}

double timeOneByOne(haoduan_data* h, const std::vector<const char*>& numbers) {
  const double t0 = now();
  haoduan_record r;
  for (const char* n : numbers) {
    haoduan_lookup(h, n, &r);
    checksum += r.answer;
  }
  return now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  readSmokeSwitch(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : sized(5, 1);
  const size_t count = sized<size_t>(1000000, 100000);

  // Random numbers over the whole mobile range, as a list of strangers'
  // numbers has them: most in the data, some not.
  std::mt19937_64 random(20250201);
  std::vector<std::string> numbers(count);
  std::string lines;
  for (std::string& n : numbers) {
    n = std::to_string(13000000000ULL + random() % 7000000000ULL);
    lines += n + "\n";
  }
  std::vector<const char*> pointers;
  for (const std::string& n : numbers) pointers.push_back(n.c_str());

  haoduan_data* h = nullptr;
  if (haoduan_open(nullptr, &h) != HAODUAN_OK) die(haoduan_errmsg(h));
  std::vector<double> batchRatios, oneRatios, streamNs, batchNs, oneNs;
  for (int r = 0; r < rounds; ++r) {
    const double stream = timeStream(lines, count);
    const double batch = timeBatch(h, pointers);
    const double one = timeOneByOne(h, pointers);
    batchRatios.push_back(batch / stream);
    oneRatios.push_back(one / stream);
    const double per = 1e9 / static_cast<double>(count);
    streamNs.push_back(stream * per);
    batchNs.push_back(batch * per);
    oneNs.push_back(one * per);
    std::printf(
        "  round %d: lookup stream --long %.1f ms, haoduan_lookup_many %.1f ms, "
        "haoduan_lookup %.1f ms\n",
        r + 1, stream * 1e3, batch * 1e3, one * 1e3);
  }
  haoduan_close(h);
  std::printf(
      "library: %zu numbers, per number: stream %.1f ns, lookup_many %.1f ns, "
      "lookup %.1f ns (checksum %zu)\n",
      count, median(streamNs), median(batchNs), median(oneNs), checksum);
  std::printf(
      "library: haoduan_lookup_many / lookup stream --long time, median %.3f (goal <= 1.2)\n",
      figure("lookup_many", median(batchRatios)));
  std::printf("library: haoduan_lookup / lookup stream --long time, median %.3f\n",
              figure("lookup", median(oneRatios)));
  return 0;
}
