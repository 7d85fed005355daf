// The list options against their references, each measured in one run as the
// median of several rounds:
//   filters   txt with --carrier/--prefix/--unique (filter, then the number
//             block writer) against the block writer alone over as many
//             unfiltered segments; and the list writer's own txt path
//             (used for masks, samples and splits) against the same;
//   formats   CSV and vCard against a plain write of the same number of
//             bytes to the same folder (target >= 0.5);
//   mask      the time of a mask with k free digits against the lines it
//             writes: the time per line stays flat as output shrinks;
//   lookup    1,000,000 numbers from a file through `haoduan lookup -` (and
//             through the lookup stream in this process) against
//             `cut -c1-7` over the same file, all to /dev/null (target <= 3).
// A smoke run takes one round of far fewer segments and 100,000 numbers.
//
// Usage: bench_lists [--smoke] [folder] [rounds]   (default: the temporary folder, 5)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_process.h"
#include "lists/list_writer.h"
#include "lists/number_lookup.h"
#include "lists/number_sample.h"
#include "lists/segment_filter.h"
#include "numbers/number_block_writer.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

using namespace haoduan;
using namespace haoduan::bench;
namespace fs = std::filesystem;

namespace {

// Numbers of the lookup input (fewer in a smoke run).
int lookupNumbers = 1000000;

// The first n of a list (all of it when shorter).
SegmentList firstOf(const SegmentList& list, size_t n) {
  return SegmentList(list.begin(), list.begin() + static_cast<long>(std::min(n, list.size())));
}

// A new file through the program's own file backend.
std::unique_ptr<OutputSink> openNew(const std::string& path) {
  fs::remove(path);
  std::unique_ptr<OutputSink> sink;
  const Status opened = openOutputFile(utf8ToGbk(path), FileOpening::createNew, &sink);
  if (!opened.ok()) die("cannot create " + path + ": " + opened.reason());
  return sink;
}

int openNewFd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) die("cannot create " + path);
  return fd;
}

SegmentList segmentsOf(const char* province, const char* city) {
  SegmentList list = splitText(offlineSegments(gbk(province), gbk(city)), " ");
  if (list.empty()) die("no offline segments");
  return list;
}

// The window's file path: every block of the list through the block writer.
double timeBlockWriter(const SegmentList& list, const std::string& file) {
  std::unique_ptr<OutputSink> sink = openNew(file);
  const double t0 = now();
  NumberBlockWriter writer(*sink);
  for (const Text& m : list) {
    if (!writer.add(m)) die("block writer failed");
  }
  if (!writer.flush() || sink->close() != 0) die("block writer failed");
  const double t = now() - t0;
  fs::remove(file);
  return t;
}

ListReport writeList(const ListPlan& plan, const std::string& file) {
  const ListReport r = writeNumberList(plan, [&](std::int64_t, std::unique_ptr<OutputSink>* sink) {
    *sink = openNew(file);
    return Status();
  });
  if (r.failed()) die("list writer failed");
  return r;
}

double timeList(const ListPlan& plan, const std::string& file, std::uint64_t* bytes = nullptr) {
  const double t0 = now();
  writeList(plan, file);
  const double t = now() - t0;
  if (bytes) *bytes = fs::file_size(file);
  fs::remove(file);
  return t;
}

double timePlainWrite(std::uint64_t bytes, const std::string& file) {
  std::vector<char> chunk(size_t{1} << 20, '7');
  const int fd = openNewFd(file);
  const double t0 = now();
  while (bytes > 0) {
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(bytes, chunk.size()));
    if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) die("plain write failed");
    bytes -= n;
  }
  ::close(fd);
  const double t = now() - t0;
  fs::remove(file);
  return t;
}

ListPlan planOf(const SegmentList& list, ListFormat format) {
  ListPlan plan;
  plan.format = format;
  plan.contactName = gbk("号码");
  if (!addSegments(&plan, list, addPlace(&plan, {gbk("浙江省"), gbk("杭州")})).ok())
    die("bad segment");
  return plan;
}

void filters(const std::string& folder, int rounds) {
  // A city's list with a stretch repeated, as a merged or pasted list has.
  SegmentList list = firstOf(segmentsOf("浙江省", "杭州"), sized<size_t>(100000, 200));
  const long repeated = sized(400L, 40L);
  list.insert(list.end(), list.begin(), list.begin() + repeated);
  SegmentFilter filter;
  if (!parseCarrierList(gbk("联通,电信"), &filter.carriers).ok() ||
      !parsePrefixList("130,131,132,133,153,155,156,180,189", &filter.prefixes).ok()) {
    die("filter");
  }
  filter.unique = true;
  FilterCounts counts;
  const size_t kept = filterSegments(list, filter, &counts).size();
  const SegmentList unfiltered(list.begin(), list.begin() + static_cast<long>(kept));
  std::printf(
      "filters: %zu members, %lld kept (%lld other carrier, %lld other prefix, %lld "
      "repeated), %.0f MB per side\n",
      list.size(), static_cast<long long>(counts.kept), static_cast<long long>(counts.otherCarrier),
      static_cast<long long>(counts.otherPrefix), static_cast<long long>(counts.repeated),
      kept * 130000 / 1e6);
  std::vector<double> filtered, own;
  for (int r = 0; r < rounds; ++r) {
    const double plain = timeBlockWriter(unfiltered, folder + "/plain.txt");
    const double t0 = now();
    const SegmentList k = filterSegments(list, filter, nullptr);
    const double filterTime = now() - t0;
    const double withFilter = filterTime + timeBlockWriter(k, folder + "/filtered.txt");
    const double lists = filterTime + timeList(planOf(k, ListFormat::txt), folder + "/own.txt");
    filtered.push_back(plain / withFilter);
    own.push_back(plain / lists);
    std::printf(
        "  round %d: plain %.0f MB/s, filtered %.0f MB/s (filtering %.2f ms), list "
        "writer txt %.0f MB/s\n",
        r + 1, kept * 0.13 / plain, kept * 0.13 / withFilter, filterTime * 1e3,
        kept * 0.13 / lists);
  }
  std::printf("filters: txt with filters / file path throughput, median %.3f (target ~1)\n",
              figure("filters", median(filtered)));
  std::printf("filters: list writer txt / file path throughput, median %.3f\n",
              figure("list writer txt", median(own)));
}

void formats(const std::string& folder, int rounds) {
  const SegmentList all = segmentsOf("浙江省", "杭州");
  for (ListFormat format : {ListFormat::csv, ListFormat::vcf}) {
    const SegmentList list =
        firstOf(all, format == ListFormat::csv ? sized<size_t>(300, 20) : sized<size_t>(150, 10));
    const ListPlan plan = planOf(list, format);
    const std::string ext(listFormatExtension(format));
    std::vector<double> ratios;
    std::uint64_t bytes = 0;
    timeList(plan, folder + "/list." + ext, &bytes);  // the size the plain write matches
    for (int r = 0; r < rounds; ++r) {
      // Alternating the order keeps either side from always meeting the
      // other's write-back.
      double t, plain;
      if (r % 2 == 0) {
        t = timeList(plan, folder + "/list." + ext);
        plain = timePlainWrite(bytes, folder + "/plain." + ext);
      } else {
        plain = timePlainWrite(bytes, folder + "/plain." + ext);
        t = timeList(plan, folder + "/list." + ext);
      }
      ratios.push_back(plain / t);
      std::printf("  %s round %d: %.0f MB in %.3f s (%.0f MB/s), plain write %.0f MB/s\n",
                  ext.c_str(), r + 1, bytes / 1e6, t, bytes / t / 1e6, bytes / plain / 1e6);
    }
    std::printf("formats: %s / plain write throughput, median %.3f (target >= 0.5)\n", ext.c_str(),
                figure("formats", median(ratios)));
  }
}

void masks(const std::string& folder, int rounds) {
  const SegmentList all = segmentsOf("浙江省", "杭州");
  const SegmentList list = firstOf(all, sized<size_t>(500, 20));
  const char* patterns[] = {"???????8888", "????????888", "?????????88", "??????????8",
                            "???????????"};
  std::vector<double> times(5);
  std::vector<std::int64_t> lines(5);
  for (int k = 0; k <= 4; ++k) {
    ListPlan plan = planOf(list, ListFormat::txt);
    if (!NumberMask::parse(patterns[k], &plan.mask).ok()) die("mask");
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) t.push_back(timeList(plan, folder + "/mask.txt"));
    times[static_cast<size_t>(k)] = median(t);
    lines[static_cast<size_t>(k)] = static_cast<std::int64_t>(list.size()) *
                                    static_cast<std::int64_t>(plan.mask.suffixes().size());
  }
  for (int k = 0; k <= 4; ++k) {
    const size_t i = static_cast<size_t>(k);
    std::printf(
        "mask %s (k=%d): %9lld lines in %8.3f ms, %6.1f ns per line; time / full %.5f, "
        "lines / full %.5f\n",
        patterns[k], k, static_cast<long long>(lines[i]), times[i] * 1e3,
        times[i] / static_cast<double>(lines[i]) * 1e9,
        figure("mask time / full", times[i] / times[4]),
        static_cast<double>(lines[i]) / static_cast<double>(lines[4]));
  }
}

double timeLookup(const std::string& input) {
  const double t0 = now();
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0) die("open");
  std::unique_ptr<OutputSink> sink = descriptorSink(out);
  LookupStream stream(*sink);
  std::vector<char> chunk(size_t{1} << 20);
  for (;;) {
    const ssize_t r = ::read(in, chunk.data(), chunk.size());
    if (r < 0) die("read");
    if (r == 0) break;
    stream.feed(std::string_view(chunk.data(), static_cast<size_t>(r)));
  }
  if (!stream.finish() || stream.lines() != lookupNumbers) die("lookup failed");
  ::close(in);
  ::close(out);
  return now() - t0;
}

void lookup(const std::string& folder, int rounds) {
  // Numbers of many cities in random order, as a customer list has them.
  SegmentList pool;
  for (const char* city : {"杭州", "宁波", "温州", "金华"}) {
    const SegmentList s = segmentsOf("浙江省", city);
    pool.insert(pool.end(), s.begin(), s.end());
  }
  const SegmentList other = segmentsOf("直辖市", "北京");
  pool.insert(pool.end(), other.begin(), other.end());
  const std::string input = folder + "/numbers.txt";
  {
    std::string text;
    SampleRandom random(1);
    char ending[8];
    for (int i = 0; i < lookupNumbers; ++i) {
      std::snprintf(ending, sizeof ending, "%04d\n", static_cast<int>(random.below(10000)));
      text += pool[random.below(pool.size())] + ending;
    }
    std::unique_ptr<OutputSink> sink = openNew(input);
    size_t written;
    if (sink->write(text.data(), text.size(), &written) != 0 || sink->close() != 0) die("input");
  }
  // The index is built once per process; the command line pays it once too,
  // so the first round counts it.
  std::vector<double> ratios, programRatios;
  for (int r = 0; r < rounds; ++r) {
    const double cut = timeProcess({"cut", "-c1-7"}, input);
    const double ours = timeLookup(input);
    ratios.push_back(ours / cut);
#ifdef HAODUAN_PROGRAM
    const double program = timeProcess({HAODUAN_PROGRAM, "lookup", "-"}, input);
    programRatios.push_back(program / cut);
    std::printf("  round %d: lookup stream %.1f ms, haoduan lookup - %.1f ms, cut -c1-7 %.1f ms\n",
                r + 1, ours * 1e3, program * 1e3, cut * 1e3);
#else
    std::printf("  round %d: lookup stream %.1f ms, cut -c1-7 %.1f ms\n", r + 1, ours * 1e3,
                cut * 1e3);
#endif
  }
  fs::remove(input);
  std::printf("lookup: %d numbers, lookup stream / cut -c1-7 time, median %.3f\n", lookupNumbers,
              figure("lookup stream", median(ratios)));
  if (!programRatios.empty()) {
    std::printf(
        "lookup: %d numbers, haoduan lookup - / cut -c1-7 time, median %.3f "
        "(target <= 3)\n",
        lookupNumbers, figure("haoduan lookup -", median(programRatios)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  readSmokeSwitch(argc, argv);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : sized(5, 1);
  lookupNumbers = sized(1000000, 100000);
  const std::string folder = ownFolder(argc > 1 ? argv[1] : "", "haoduan-lists");
  std::printf("bench_lists in %s, %d rounds\n", folder.c_str(), rounds);
  std::fflush(stdout);
  lookup(folder, rounds);
  filters(folder, rounds);
  formats(folder, rounds);
  masks(folder, rounds);
  return 0;
}
