// Drawing a sample: n distinct positions out of 0 .. total-1, uniformly, in
// one ascending pass over blocks of positions (a writer's segments). Where
// the sample is sparse, Vitter's sequential method D draws the skip to the
// next chosen position. Where a block can expect a few chosen positions or
// more, the number that fall in it is drawn from its hypergeometric
// distribution (given how many are still to be chosen among the positions
// not yet passed), and which of its positions they are as a uniform subset
// (each position taken with a fixed chance, 64 at a time, then positions
// added or taken out until the count is right), so the work goes by blocks
// of 64 positions and by chosen positions rather than by random draws for
// each. Memory is the bit mask of one block whatever n and total are, and
// the positions come out in order, so a writer can go through its numbers
// once.
//
// The same seed gives the same positions on every platform: the generator is
// our own rather than the standard library's unspecified distributions, and
// the arithmetic is IEEE double with + - * / and exact scaling only (our own
// logarithm and exponential instead of the C library's, whose last bits
// differ between platforms).
//
// Pure; any thread; one object on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haoduan {

// splitmix64: a small, well-mixed generator whose stream is fixed by its seed.
class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in 0 .. bound-1 (bound > 0), without modulo bias.
  std::uint64_t below(std::uint64_t bound);
  // Uniform in the open interval (0, 1), 53 bits.
  double unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

class SequentialSample {
 public:
  // The largest block takeBlock() takes.
  static constexpr std::uint32_t kMaxBlock = 10000;

  // n <= total.
  SequentialSample(std::uint64_t total, std::uint64_t n, std::uint64_t seed);

  // Positions still to be chosen.
  std::uint64_t left() const { return n_ + (pending_ ? 1 : 0); }
  // The room out needs beyond m: whole groups of eight are written.
  static constexpr std::uint32_t kOutSlack = 8;

  // The chosen positions among the next m (m <= kMaxBlock; all blocks
  // together cover at most total): their offsets in the block, ascending,
  // into out, which has room for m + kOutSlack. Returns how many.
  std::size_t takeBlock(std::uint32_t m, std::uint16_t* out);

 private:
  std::uint64_t next();
  std::uint64_t skipD();
  // k of the m positions from offset `from` of the block, into out.
  void chooseIn(std::uint32_t m, std::uint32_t k, std::uint32_t from, std::uint16_t* out);

  SampleRandom random_;
  std::uint64_t n_;              // still to choose (besides a pending one)
  std::uint64_t N_;              // positions not yet passed
  std::uint64_t at_ = 0;         // the first position not yet passed
  std::uint64_t block_ = 0;      // where the next block starts
  bool pending_ = false;         // a position drawn by method D beyond its block:
  std::uint64_t pendingAt_ = 0;  // it is the next one chosen
  bool methodD_ = false;         // vprime_ holds method D's carried uniform power
  double vprime_ = 0;
  std::uint64_t bits_[(kMaxBlock + 63) / 64] = {};
};

// How many of m positions are chosen when n of total are, uniformly: a
// hypergeometric draw (m, n <= total). Exposed for the tests.
std::uint64_t sampleHypergeometric(SampleRandom& random, std::uint64_t total, std::uint64_t n,
                                   std::uint64_t m);
// Its probability of k (accurate to a few units in the last place of a
// double, also for totals of billions).
double hypergeometricProbability(std::uint64_t total, std::uint64_t n, std::uint64_t m,
                                 std::uint64_t k);

// Deterministic ln and exp (see above); exposed for the tests.
double sampleLog(double x);  // x > 0, finite
double sampleExp(double x);

}  // namespace haoduan
