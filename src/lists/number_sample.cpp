#include "lists/number_sample.h"

#include <cassert>
#include <cmath>

namespace haoduan {
namespace {

constexpr double kLn2 = 0.6931471805599453094;
// Method D pays a logarithm or two per chosen position, the dense method a
// few random numbers; the dense one is cheaper once more than one position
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
    // here, carried over from method D or drawn for the dense method).
    const double u = dense_ ? random_.unit() : vprime_;
    skip = static_cast<std::uint64_t>(static_cast<double>(N_) * u);
    if (skip >= N_) skip = N_ - 1;
  } else {
    if (!dense_ && kDenseRatio * n_ >= N_) dense_ = true;
    skip = dense_ ? skipDense() : skipD();
  }
  const std::uint64_t position = at_ + skip;
  at_ = position + 1;
  N_ -= skip + 1;
  --n_;
  return position;
}

// Selection sampling chooses the position with N remaining with probability
// n/N. Candidates are drawn instead at a rate q >= n/N that holds for a
// stretch (a geometric gap: one random number and a table search, no walk
// over the positions), and a candidate is kept with probability (n/N)/q;
// every position is then chosen with probability n/N, as the coin would.
// A gap that runs past the stretch only tells that the stretch had no
// candidate (the gaps have no memory), so the rate is chosen again there.
void SequentialSample::chooseRate(std::uint64_t rest) {
  const double p = static_cast<double>(n_) / static_cast<double>(rest);
  // A little above n/N: a candidate is kept 32 times in 33, and the rate
  // holds until some 1/33 of what is left has passed.
  q_ = p >= 32.0 / 33 ? 1.0 : p * (33.0 / 32);
  restFloor_ = static_cast<std::uint64_t>(std::ceil(static_cast<double>(n_) / q_));
  if (restFloor_ < n_) restFloor_ = n_;
  double survive = 1;
  for (int k = 0; k < kTable; ++k) {
    survive *= 1 - q_;
    const double scaled = survive * 0x1.0p64;
    survival_[k] = scaled >= 0x1.0p64 ? UINT64_MAX : static_cast<std::uint64_t>(scaled);
  }
  for (int b = 0; b < kBuckets; ++b) {
    const std::uint64_t low = static_cast<std::uint64_t>(b) << 56;
    const size_t first = gapOf(low);
    bucket_[b] = first == gapOf(low | ((std::uint64_t{1} << 56) - 1))
                     ? static_cast<std::uint8_t>(first)
                     : kMixed;
  }
  rateChosen_ = true;
  chosenAtRate_ = 0;
}

// The number of k with u < survival_[k] (the table falls), by a search
// without branches.
size_t SequentialSample::gapOf(std::uint64_t u) const {
  size_t i = 0;
  for (size_t step = kTable / 2; step > 0; step /= 2) {
    i += survival_[i + step - 1] > u ? step : 0;
  }
  return i + (survival_[i] > u ? 1 : 0);
}

// The number of positions before the next candidate: G >= k+1 with
// probability survival_[k]: looked up by the random number's top byte, or
// searched for where that byte does not decide.
std::uint64_t SequentialSample::geometric(double* spare) {
  std::uint64_t g = 0;
  for (;;) {
    const std::uint64_t u = random_.next();
    // Most top bytes decide the gap alone; the other 56 bits are then
    // independent of it and serve the candidate's keep-or-drop.
    const std::uint8_t quick = bucket_[u >> 56];
    const size_t i = quick != kMixed ? quick : gapOf(u);
    g += i;
    if (i < kTable) {
      // 53 of those bits, as unit() makes them: strictly inside (0, 1).
      const std::uint64_t bits = (u >> 3) & ((std::uint64_t{1} << 53) - 1);
      *spare = quick != kMixed ? (static_cast<double>(bits) + 0.5) * 0x1.0p-53 : -1;
      return g;
    }
  }
}

std::uint64_t SequentialSample::skipDense() {
  std::uint64_t r = 0;  // positions passed so far
  for (;;) {
    // The rate holds while restFloor_ positions remain (fewer chosen since
    // only lowers n/N); past that, or after a long run, it is chosen again.
    if (!rateChosen_ || chosenAtRate_ >= 65536 || N_ - r < restFloor_) chooseRate(N_ - r);
    double spare;
    const std::uint64_t g = geometric(&spare);
    const std::uint64_t last = N_ - restFloor_;  // the stretch ends here
    if (g > last - r) {
      r = last + 1;
      rateChosen_ = false;
      continue;
    }
    r += g;
    const double rest = static_cast<double>(N_ - r);
    const double keep = spare >= 0 ? spare : random_.unit();
    if (keep * q_ * rest < static_cast<double>(n_)) {
      ++chosenAtRate_;
      return r;
    }
    ++r;
  }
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
