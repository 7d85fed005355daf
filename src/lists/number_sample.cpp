#include "lists/number_sample.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>

namespace haoduan {
namespace {

constexpr double kLn2 = 0.6931471805599453094;
constexpr double kLn2Pi = 1.8378770664093454836;
// Method D pays a logarithm or two per chosen position, a block's
// hypergeometric draw some of them once and then a short walk; the block is
// cheaper once it can expect this many chosen positions.
constexpr double kBlockExpecting = 4;

}  // namespace

std::uint64_t SampleRandom::below(std::uint64_t bound) {
  // Values from the short top range that does not fill a whole multiple of
  // bound are drawn again.
  const std::uint64_t limit = (0 - bound) % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t r = next();
    if (r >= limit) return r % bound;
  }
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

namespace {

// ln(k!) - ((k + 1/2) ln k - k + ln(2 pi)/2): Stirling's error, small and
// smooth, so that a probability of numbers in the billions is found without
// subtracting logarithms of that size (Loader's way for the binomial).
double stirlingError(double k) {
  static const std::array<double, 16> small = [] {
    std::array<double, 16> t{};
    double lnFactorial = 0;
    for (int i = 1; i < 16; ++i) {
      lnFactorial += sampleLog(i);
      t[static_cast<size_t>(i)] = lnFactorial - ((i + 0.5) * sampleLog(i) - i + 0.5 * kLn2Pi);
    }
    return t;
  }();
  if (k < 16) return small[static_cast<size_t>(k)];
  const double kk = k * k;
  constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  return (s0 - (s1 - (s2 - (s3 - s4 / kk) / kk) / kk) / kk) / k;
}

// x ln(x / mean) + mean - x, without the cancellation near x = mean.
double deviance(double x, double mean) {
  const double d = x - mean;
  if (std::fabs(d) < 0.1 * (x + mean)) {
    const double v = d / (x + mean);
    double sum = d * v;
    double term = 2 * x * v;
    const double v2 = v * v;
    for (int j = 1; j < 1000; ++j) {
      term *= v2;
      const double next = sum + term / (2 * j + 1);
      if (next == sum) break;
      sum = next;
    }
    return sum;
  }
  return x * sampleLog(x / mean) + mean - x;
}

// The binomial probability of x in n trials at p (q = 1 - p), as a ratio of
// small corrections rather than of huge factorials.
double binomialProbability(double x, double n, double p, double q) {
  if (x == 0) {
    if (n == 0) return 1;
    return sampleExp(p < 0.1 ? -deviance(n, n * q) - n * p : n * sampleLog(q));
  }
  if (x == n) return sampleExp(q < 0.1 ? -deviance(n, n * p) - n * q : n * sampleLog(p));
  const double lc = stirlingError(n) - stirlingError(x) - stirlingError(n - x) -
                    deviance(x, n * p) - deviance(n - x, n * q);
  const double lf = kLn2Pi + sampleLog(x) + sampleLog((n - x) / n);
  return sampleExp(lc - 0.5 * lf);
}

// std::popcount is a library call where the processor's instruction cannot
// be assumed.
std::size_t countOnes(std::uint64_t w) {
  w -= (w >> 1) & 0x5555555555555555ull;
  w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::size_t>((w * 0x0101010101010101ull) >> 56);
}

}  // namespace

double hypergeometricProbability(std::uint64_t total, std::uint64_t n, std::uint64_t m,
                                 std::uint64_t k) {
  const std::uint64_t others = total - n;
  if (k > n || k > m || m - k > others) return 0;
  if (m == 0 || m == total) return 1;
  const double N = static_cast<double>(total);
  const double p = static_cast<double>(m) / N;
  const double q = static_cast<double>(total - m) / N;
  return binomialProbability(static_cast<double>(k), static_cast<double>(n), p, q) *
         binomialProbability(static_cast<double>(m - k), static_cast<double>(others), p, q) /
         binomialProbability(static_cast<double>(m), N, p, q);
}

// By inversion, searching outwards from the mode (the most likely count)
// alternately up and down, each probability from its neighbour's by their
// exact ratio: the steps go by how far the count falls from the mode.
std::uint64_t sampleHypergeometric(SampleRandom& random, std::uint64_t total, std::uint64_t n,
                                   std::uint64_t m) {
  const std::uint64_t others = total - n;
  const std::uint64_t lo = m > others ? m - others : 0;
  const std::uint64_t hi = m < n ? m : n;
  if (lo == hi) return lo;
  std::uint64_t mode = static_cast<std::uint64_t>(std::floor(
      static_cast<double>(m + 1) * static_cast<double>(n + 1) / static_cast<double>(total + 2)));
  if (mode < lo) mode = lo;
  if (mode > hi) mode = hi;
  const double pm = hypergeometricProbability(total, n, m, mode);
  const double white = static_cast<double>(n);
  const double draws = static_cast<double>(m);
  // others - m + k, exact in a double, and at least 1 above lo.
  const double gap = static_cast<double>(others) - draws;
  for (;;) {
    double u = random.unit() - pm;
    if (u <= 0) return mode;
    std::uint64_t up = mode;
    std::uint64_t down = mode;
    double pu = pm;
    double pd = pm;
    while (up < hi || down > lo) {
      if (up < hi) {
        const double k = static_cast<double>(up);
        pu *= (white - k) * (draws - k) / ((k + 1) * (gap + k + 1));
        ++up;
        u -= pu;
        if (u <= 0) return up;
      }
      if (down > lo) {
        const double k = static_cast<double>(down);
        pd *= k * (gap + k) / ((white - k + 1) * (draws - k + 1));
        --down;
        u -= pd;
        if (u <= 0) return down;
      }
    }
    // Rounding left a sliver of u over: draw again (a chance near 1e-14).
  }
}

SequentialSample::SequentialSample(std::uint64_t total, std::uint64_t n, std::uint64_t seed)
    : random_(seed), n_(n), N_(total) {
  assert(n <= total);
}

// Method D's next position; with one left, uniform over what is left.
std::uint64_t SequentialSample::next() {
  assert(n_ > 0);
  if (!methodD_) {
    vprime_ = sampleExp(sampleLog(random_.unit()) / static_cast<double>(n_));
    methodD_ = true;
  }
  std::uint64_t skip;
  if (n_ == 1) {
    // vprime_ is a fresh uniform here, carried over from method D.
    skip = static_cast<std::uint64_t>(static_cast<double>(N_) * vprime_);
    if (skip >= N_) skip = N_ - 1;
    methodD_ = false;
  } else {
    skip = skipD();
  }
  const std::uint64_t position = at_ + skip;
  at_ = position + 1;
  N_ -= skip + 1;
  --n_;
  return position;
}

std::size_t SequentialSample::takeBlock(std::uint32_t m, std::uint16_t* out) {
  assert(m <= kMaxBlock);
  const std::uint64_t start = block_;
  const std::uint64_t end = start + m;
  block_ = end;
  std::size_t k = 0;
  for (;;) {
    if (pending_) {
      if (pendingAt_ >= end) return k;
      out[k++] = static_cast<std::uint16_t>(pendingAt_ - start);
      pending_ = false;
      continue;
    }
    assert(at_ <= end && end - at_ <= N_);
    const std::uint64_t rest = end - at_;  // of this block, not yet passed
    if (rest == 0) return k;
    if (n_ == 0) {
      at_ = end;
      N_ -= rest;
      return k;
    }
    if (static_cast<double>(n_) * static_cast<double>(rest) >=
        kBlockExpecting * static_cast<double>(N_)) {
      const std::uint64_t here = sampleHypergeometric(random_, N_, n_, rest);
      chooseIn(static_cast<std::uint32_t>(rest), static_cast<std::uint32_t>(here),
               static_cast<std::uint32_t>(at_ - start), out + k);
      k += here;
      n_ -= here;
      N_ -= rest;
      at_ = end;
      // Method D starts afresh after a block: its carried uniform belongs
      // to a count of positions that no longer holds.
      methodD_ = false;
      return k;
    }
    pendingAt_ = next();
    pending_ = true;
  }
}

// Each position is first taken with a fixed chance q near k/m, 64 at a time
// from a few random words (a word ANDed or ORed into the mask for each bit
// of q, from the lowest: each mask bit is then 1 with chance q exactly);
// then positions drawn uniformly are added (or taken out) until exactly k
// are taken. Every step treats all positions alike, so every k-subset comes
// out equally likely, and the few hundred random words of a block of 10000
// do the work of thousands of single draws.
void SequentialSample::chooseIn(std::uint32_t m, std::uint32_t k, std::uint32_t from,
                                std::uint16_t* out) {
  const std::uint32_t words = (m + 63) / 64;
  // Locals: stores to the mask could otherwise alias the generator's state.
  std::uint64_t* const bits = bits_;
  SampleRandom random = random_;
  // q = chance / 256; below one in eight the mask would cost more draws
  // than it saves, and every position is added one by one.
  const std::uint32_t chance =
      static_cast<std::uint64_t>(k) * 8 < m
          ? 0
          : static_cast<std::uint32_t>((static_cast<std::uint64_t>(k) * 512 + m) /
                                       (2 * static_cast<std::uint64_t>(m)));
  std::size_t taken = 0;
  for (std::uint32_t w = 0; w < words; ++w) {
    std::uint64_t word = 0;
    if (chance >= 256) {
      word = ~std::uint64_t{0};
    } else if (chance > 0) {
      // Below the lowest bit of q the mask stays empty: no draws there.
      for (int b = std::countr_zero(chance); b < 8; ++b) {
        const std::uint64_t r = random.next();
        word = (chance >> b) & 1 ? word | r : word & r;
      }
    }
    if (w == words - 1 && m % 64 != 0) word &= (std::uint64_t{1} << (m % 64)) - 1;
    bits[w] = word;
    taken += countOnes(word);
  }
  // A uniform position of the block until one of the kind wanted comes:
  // from 32 random bits by a multiply, the short range at the bottom drawn
  // again (no division on the way).
  const std::uint32_t shortRange = (0u - m) % m;
  auto position = [&random, m, shortRange] {
    for (;;) {
      const std::uint64_t product = (random.next() >> 32) * m;
      if (static_cast<std::uint32_t>(product) >= shortRange) return product >> 32;
    }
  };
  const bool add = taken < k;
  for (std::size_t left = add ? k - taken : taken - k; left > 0;) {
    const std::uint64_t t = position();
    const std::uint64_t bit = std::uint64_t{1} << (t % 64);
    if (((bits[t / 64] & bit) == 0) == add) {
      bits[t / 64] ^= bit;
      --left;
    }
  }
  random_ = random;
  std::size_t o = 0;
  for (std::uint32_t w = 0; w < words; ++w) {
    std::uint64_t word = bits[w];
    // Eight at a time whether or not there are eight (out has room past m):
    // the loop then ends where the processor guesses it does.
    const std::uint32_t at = from + w * 64;
    const std::size_t count = countOnes(word);
    std::uint16_t* p = out + o;
    while (word != 0) {
      for (int i = 0; i < 8; ++i) {
        // The top bit keeps countr_zero from a zero word, which costs it a
        // branch; past the last one taken the value is never used.
        const int lowest = std::countr_zero(word | (std::uint64_t{1} << 63));
        p[i] = static_cast<std::uint16_t>(at + static_cast<std::uint32_t>(lowest));
        word &= word - 1;
      }
      p += 8;
    }
    o += count;
  }
  assert(o == k);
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
