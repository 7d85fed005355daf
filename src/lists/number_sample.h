// Drawing a sample: n distinct positions out of 0 .. total-1, uniformly, the
// same for the same seed on every platform (integer arithmetic only, a
// generator of our own rather than the standard library's unspecified
// distributions).
//
// Positions are drawn with replacement, sorted and made distinct, and drawn
// again for what repeats were lost, until n remain. Every step treats all
// positions alike, so every set of n is equally likely. When n is more than
// half of total the positions to leave out are drawn instead, so memory is
// 8 bytes times min(n, total - n) and the rounds stay few.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace haoduan {

// splitmix64: a small, well-mixed generator whose stream is fixed by its seed.
class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in 0 .. bound-1 (bound > 0), without modulo bias.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

struct SamplePositions {
  // Ascending and distinct. The chosen positions, or with leaveOut the ones
  // not chosen.
  std::vector<std::uint64_t> positions;
  bool leaveOut = false;
};

// n <= total.
SamplePositions samplePositions(std::uint64_t total, std::uint64_t n, std::uint64_t seed);

}  // namespace haoduan
