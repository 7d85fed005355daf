#include "lists/number_sample.h"

#include <algorithm>
#include <cassert>

namespace haoduan {

std::uint64_t SampleRandom::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t SampleRandom::below(std::uint64_t bound) {
  // Values from the short top range that does not fill a whole multiple of
  // bound are drawn again.
  const std::uint64_t limit = (0 - bound) % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t r = next();
    if (r >= limit) return r % bound;
  }
}

SamplePositions samplePositions(std::uint64_t total, std::uint64_t n, std::uint64_t seed) {
  assert(n <= total);
  SamplePositions out;
  out.leaveOut = n > total - n;
  const std::uint64_t want = out.leaveOut ? total - n : n;
  SampleRandom random(seed);
  std::vector<std::uint64_t>& p = out.positions;
  p.reserve(want);
  while (p.size() < want) {
    const std::uint64_t missing = want - p.size();
    for (std::uint64_t i = 0; i < missing; ++i) p.push_back(random.below(total));
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
  }
  return out;
}

}  // namespace haoduan
