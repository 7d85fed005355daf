// Drawing a sample: n distinct positions out of 0 .. total-1, uniformly, in
// one ascending pass (Vitter's sequential sampling: method D while the
// positions chosen are sparse, method A once they are dense). Memory is a few
// numbers whatever n and total are, and the positions come out in order, so a
// writer can go through its numbers once.
//
// The same seed gives the same positions on every platform: the generator is
// our own rather than the standard library's unspecified distributions, and
// the arithmetic is IEEE double with + - * / and exact scaling only (our own
// logarithm and exponential instead of the C library's, whose last bits
// differ between platforms).
//
// Pure; any thread; one object on one thread.
#pragma once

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
  std::uint64_t skipA();

  SampleRandom random_;
  std::uint64_t n_;       // still to choose
  std::uint64_t N_;       // positions not yet passed
  std::uint64_t at_ = 0;  // the first position not yet passed
  bool dense_ = false;    // method A from here on
  double vprime_ = 0;     // method D's carried uniform power
};

// Deterministic ln and exp (see above); exposed for the tests.
double sampleLog(double x);  // x > 0, finite
double sampleExp(double x);

}  // namespace haoduan
