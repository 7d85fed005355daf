// Drawing a sample: n distinct positions out of 0 .. total-1, uniformly, in
// one ascending pass: Vitter's sequential method D while the positions
// chosen are sparse; once they are dense (one in 13 or more), the coin of
// selection sampling (each position chosen with probability n/N, n and N
// what is left), whose heads are drawn as a thinned geometric process, so
// that the work goes by the positions chosen rather than those passed.
// Memory is a few numbers whatever n and total are, and the positions come
// out in order, so a writer can go through its numbers once.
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
  std::uint64_t next();
  // Uniform in 0 .. bound-1 (bound > 0), without modulo bias.
  std::uint64_t below(std::uint64_t bound);
  // Uniform in the open interval (0, 1), 53 bits.
  double unit();

 private:
  std::uint64_t state_;
};

class SequentialSample {
 public:
  // n <= total.
  SequentialSample(std::uint64_t total, std::uint64_t n, std::uint64_t seed);

  // Positions still to be chosen.
  std::uint64_t left() const { return n_; }
  // The next chosen position, larger than the one before. Only while left() > 0.
  std::uint64_t next();

 private:
  std::uint64_t skipD();
  std::uint64_t skipDense();
  void chooseRate(std::uint64_t rest);
  // *spare: a uniform in (0, 1) independent of the gap, or negative.
  std::uint64_t geometric(double* spare);
  std::size_t gapOf(std::uint64_t u) const;

  static constexpr int kTable = 64;
  static constexpr int kBuckets = 256;
  static constexpr std::uint8_t kMixed = 0xFF;

  SampleRandom random_;
  std::uint64_t n_;       // still to choose
  std::uint64_t N_;       // positions not yet passed
  std::uint64_t at_ = 0;  // the first position not yet passed
  bool dense_ = false;    // the dense method from here on
  double vprime_ = 0;     // method D's carried uniform power
  // The dense method's candidate rate, valid while at least restFloor_
  // positions remain, and its geometric table: survival_[k] is
  // (1-q)^(k+1) in units of 2^-64.
  double q_ = 0;
  std::uint64_t restFloor_ = 0;
  bool rateChosen_ = false;
  std::uint64_t chosenAtRate_ = 0;
  std::uint64_t survival_[kTable] = {};
  // The gap for each top byte of the random number, or kMixed where the
  // byte alone does not decide it (then survival_ is searched).
  std::uint8_t bucket_[kBuckets] = {};
};

// Deterministic ln and exp (see above); exposed for the tests.
double sampleLog(double x);  // x > 0, finite
double sampleExp(double x);

}  // namespace haoduan
