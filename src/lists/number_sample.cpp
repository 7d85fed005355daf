#include "lists/number_sample.h"

#include <cassert>
#include <cmath>

namespace haoduan {
namespace {

constexpr double kLn2 = 0.6931471805599453094;
// Method D pays a logarithm or two per chosen position; method A a multiply
// and a divide per position passed. A is cheaper once more than one position
// in 13 is chosen.
constexpr std::uint64_t kDenseRatio = 13;

}  // namespace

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

double SampleRandom::unit() {
  return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53;
}

double sampleLog(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m * 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  // ln m = 2 atanh(s) with |s| < 0.172; the series is done well before s^23.
  const double s = (m - 1) / (m + 1);
  const double s2 = s * s;
  double term = s;
  double sum = 0;
  for (int k = 1; k <= 23; k += 2) {
    sum += term / k;
    term *= s2;
  }
  return 2 * sum + e * kLn2;
}

double sampleExp(double x) {
  if (x < -745) return 0;
  if (x > 709) return HUGE_VAL;
  const double k = std::floor(x / kLn2 + 0.5);
  // ln 2 in two parts (the first with trailing zero bits, so k times it is
  // exact) keeps r accurate for large k.
  const double r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
  double term = 1;
  double sum = 1;
  for (int i = 1; i <= 18; ++i) {
    term = term * r / i;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

SequentialSample::SequentialSample(std::uint64_t total, std::uint64_t n, std::uint64_t seed)
    : random_(seed), n_(n), N_(total) {
  assert(n <= total);
  if (n_ > 0) vprime_ = sampleExp(sampleLog(random_.unit()) / static_cast<double>(n_));
}

std::uint64_t SequentialSample::next() {
  assert(n_ > 0);
  std::uint64_t skip;
  if (n_ == 1) {
    // The last one: uniform over what is left (vprime_ is a fresh uniform
    // here, carried over from method D or drawn for method A).
    const double u = dense_ ? random_.unit() : vprime_;
    skip = static_cast<std::uint64_t>(static_cast<double>(N_) * u);
    if (skip >= N_) skip = N_ - 1;
  } else {
    if (!dense_ && kDenseRatio * n_ >= N_) dense_ = true;
    skip = dense_ ? skipA() : skipD();
  }
  const std::uint64_t position = at_ + skip;
  at_ = position + 1;
  N_ -= skip + 1;
  --n_;
  return position;
}

// Method A: the skip S is the least s with P(S > s) <= V, the product of
// (N-n-i)/(N-i) for i <= s, walked up one position at a time.
std::uint64_t SequentialSample::skipA() {
  // The product is kept as numerator and denominator, two independent
  // multiply chains with no divide, scaled down together by a power of two
  // (exactly) before they overflow.
  double top = static_cast<double>(N_ - n_);
  double rest = static_cast<double>(N_);
  const double v = random_.unit();
  double num = top;
  double den = rest;
  std::uint64_t s = 0;
  while (num > v * den) {
    ++s;
    top -= 1;
    rest -= 1;
    num *= top;
    den *= rest;
    if (den > 0x1.0p+900) {
      num *= 0x1.0p-900;
      den *= 0x1.0p-900;
    }
  }
  return s;
}

// Method D: a skip drawn from a continuous envelope, accepted against the
// exact distribution (most at the cheap first test).
std::uint64_t SequentialSample::skipD() {
  const double n = static_cast<double>(n_);
  const double big = static_cast<double>(N_);
  const double ninv = 1 / n;
  const double nmin1inv = 1 / (n - 1);
  const std::uint64_t qu1 = N_ - n_ + 1;
  const double qu1real = static_cast<double>(qu1);
  for (;;) {
    double x;
    std::uint64_t s;
    for (;;) {
      x = big * (1 - vprime_);
      s = static_cast<std::uint64_t>(x);
      if (s < qu1) break;
      vprime_ = sampleExp(sampleLog(random_.unit()) * ninv);
    }
    const double u = random_.unit();
    const double sreal = static_cast<double>(s);
    const double y1 = sampleExp(sampleLog(u * big / qu1real) * nmin1inv);
    vprime_ = y1 * (1 - x / big) * (qu1real / (qu1real - sreal));
    if (vprime_ <= 1) {
      vprime_ = sampleExp(sampleLog(random_.unit()) * nmin1inv);
      return s;
    }
    // The exact test: the ratio of the two distributions at s.
    double y2 = 1;
    double top = big - 1;
    double bottom;
    std::uint64_t limit;
    if (n_ - 1 > s) {
      bottom = big - n;
      limit = N_ - s;
    } else {
      bottom = big - sreal - 1;
      limit = qu1;
    }
    for (std::uint64_t t = N_ - 1; t >= limit; --t) {
      y2 = y2 * top / bottom;
      top -= 1;
      bottom -= 1;
    }
    if (big / (big - x) >= y1 * sampleExp(sampleLog(y2) * nmin1inv)) {
      vprime_ = sampleExp(sampleLog(random_.unit()) * nmin1inv);
      return s;
    }
    vprime_ = sampleExp(sampleLog(random_.unit()) * ninv);
  }
}

}  // namespace haoduan
