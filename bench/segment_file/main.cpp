// The command line's segment-file reader (`generate --segments FILE`) against
// the least any reader must do, in one run: the same file read in 64 KiB
// pieces and split on ASCII white space into the same packed list. Two
// files of as many segments: plain ASCII lines, and the same segments as
// users paste them from Chinese text (every tenth in full-width digits,
// separated by spaces, tabs, CR LF and the full-width space). Prints the
// median time of each and its ratio to the plain split. A smoke run reads
// 100000 segments in one round.
//
// Usage: bench_segment_file [--smoke] [segments] [rounds] [folder]
//        (default 3000000, 5, the system's temporary folder)
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "cli/segment_input.h"

namespace fs = std::filesystem;
using haoduan::PackedSegments;
using haoduan::bench::die;
using haoduan::bench::figure;
using haoduan::bench::median;
using haoduan::bench::now;

namespace {

std::string fullWidth(const std::string& digits) {
  std::string out;
  for (char c : digits) out += std::string("\xEF\xBC") + static_cast<char>(0x90 + (c - '0'));
  return out;
}

void writeFiles(const std::string& ascii, const std::string& typed, size_t count) {
  std::mt19937 random(1);
  std::ofstream a(ascii, std::ios::binary), t(typed, std::ios::binary);
  static const char* const separators[] = {" ", "\t", "\r\n", "\xE3\x80\x80", "\n"};
  for (size_t i = 0; i < count; ++i) {
    const std::string s = std::to_string(1300000 + random() % 700000);
    a << s << '\n';
    t << (i % 10 == 0 ? fullWidth(s) : s) << separators[i % 5];
  }
  a.close();
  t.close();
  if (!a || !t) die("cannot write the files");
}

// The reference: 64 KiB reads, ASCII white space, one packed list.
size_t plainSplit(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) die("cannot open " + path);
  PackedSegments list;
  list.reserveBytes(static_cast<size_t>(fs::file_size(path)));
  std::string word;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        if (!word.empty()) list.append(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  if (!word.empty()) list.append(word);
  std::fclose(f);
  return list.size();
}

size_t reader(const std::string& path) {
  std::ifstream unused;
  return haoduan::cli::readSegmentListFile(path, unused).size();
}

}  // namespace

int main(int argc, char** argv) {
  haoduan::bench::readSmokeSwitch(argc, argv);
  using haoduan::bench::sized;
  const size_t count =
      argc > 1 ? std::strtoul(argv[1], nullptr, 10) : sized<size_t>(3000000, 100000);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : sized(5, 1);
  const std::string folder = haoduan::bench::ownFolder(argc > 3 ? argv[3] : "", "haoduan-bench");
  const std::string ascii = folder + "/ascii.txt", typed = folder + "/typed.txt";
  writeFiles(ascii, typed, count);

  // Freed lists stay with the process, so that after the first round no
  // side pays the kernel for fresh pages: the times are the readers' own.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<double> ref, plain, mixed, plainRatio, mixedRatio;
  for (int r = -1; r < rounds; ++r) {
    // Each side runs first in turn: the first to take its list's memory
    // from the system in a round pays for the pages.
    double tRef = 0, tPlain = 0, tMixed = 0;
    size_t a = 0, b = 0, c = 0;
    const auto timed = [](double* t, size_t* got, auto read) {
      const double start = now();
      *got = read();
      *t = now() - start;
    };
    const auto ref1 = [&] { timed(&tRef, &a, [&] { return plainSplit(ascii); }); };
    const auto reader1 = [&] { timed(&tPlain, &b, [&] { return reader(ascii); }); };
    if (r % 2 == 0) {
      ref1();
      reader1();
    } else {
      reader1();
      ref1();
    }
    timed(&tMixed, &c, [&] { return reader(typed); });
    if (a != count || b != count || c != count) {
      die("read " + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) +
          " of " + std::to_string(count) + " segments");
    }
    if (r < 0) continue;  // the warm-up round
    ref.push_back(tRef);
    plain.push_back(tPlain);
    mixed.push_back(tMixed);
    plainRatio.push_back(tPlain / tRef);
    mixedRatio.push_back(tMixed / tRef);
    std::printf("  round %d: plain split %.3f s, reader ASCII %.3f s, reader typed %.3f s (%zu)\n",
                r + 1, tRef, tPlain, tMixed, c);
    std::fflush(stdout);
  }
  std::printf(
      "segment file: %zu segments; median plain split %.3f s, reader %.3f s on ASCII lines "
      "(ratio %.2f), %.3f s on typed text (ratio %.2f)\n",
      count, median(ref), median(plain), figure("ASCII ratio", median(plainRatio)), median(mixed),
      figure("typed ratio", median(mixedRatio)));
  return 0;
}
