#include "lists/number_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace haoduan {
namespace {

// The positions chosen over blocks of the given sizes, taken in turn and
// then again from the first (the last one cut to fit the total).
std::vector<std::uint64_t> chosen(std::uint64_t total, std::uint64_t n, std::uint64_t seed,
                                  std::vector<std::uint32_t> blocks = {
                                      SequentialSample::kMaxBlock}) {
  SequentialSample s(total, n, seed);
  std::vector<std::uint64_t> out;
  std::vector<std::uint16_t> offsets(SequentialSample::kMaxBlock + SequentialSample::kOutSlack);
  std::uint64_t start = 0;
  for (size_t b = 0; start < total; ++b) {
    const std::uint32_t m = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(blocks[b % blocks.size()], total - start));
    const size_t k = s.takeBlock(m, offsets.data());
    for (size_t i = 0; i < k; ++i) {
      EXPECT_LT(offsets[i], m);
      out.push_back(start + offsets[i]);
    }
    start += m;
  }
  EXPECT_EQ(s.left(), 0u);
  return out;
}

// Sparse draws go through method D, dense blocks through the hypergeometric
// count and Floyd's subset (more than half chosen: the ones left out), and
// a draw may go from one to the other and back as blocks of other sizes
// come; every case must give n distinct ascending positions in range.
TEST(NumberSample, CountDistinctAscendingInRange) {
  const struct {
    std::uint64_t total, n;
    std::vector<std::uint32_t> blocks;
  } cases[] = {{1, 1, {1}},
               {10, 0, {3}},
               {10, 1, {10}},
               {10, 3, {1}},
               {10, 10, {4}},
               {1000, 2, {64}},
               {1000, 77, {10, 1, 200}},
               {1000, 999, {999}},
               {1000, 500, {1000}},
               {1000, 501, {1000}},
               {100000, 99999, {10000}},
               {1000000, 1, {10000}},
               {1000000, 1000, {10000, 3, 100}},
               {1000000, 300000, {9999, 10000, 1}},
               {36300000, 5000, {10000}},
               {36300000, 9000000, {10000, 7000}},
               {5000000000ull, 3, {10000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n));
    for (std::uint64_t seed : {0u, 42u}) {
      const std::vector<std::uint64_t> p = chosen(c.total, c.n, seed, c.blocks);
      ASSERT_EQ(p.size(), c.n);
      EXPECT_TRUE(std::adjacent_find(p.begin(), p.end(), std::greater_equal<>()) == p.end());
      if (!p.empty()) {
        EXPECT_LT(p.back(), c.total);
      }
    }
  }
}

TEST(NumberSample, SameSeedSameSampleOtherSeedOtherSample) {
  EXPECT_EQ(chosen(36300000, 5000, 7), chosen(36300000, 5000, 7));
  EXPECT_NE(chosen(36300000, 5000, 7), chosen(36300000, 5000, 8));
  EXPECT_EQ(chosen(3630000, 900000, 7), chosen(3630000, 900000, 7));
  EXPECT_NE(chosen(3630000, 900000, 7), chosen(3630000, 900000, 8));
  // The stream is fixed by the seed on every platform, and so are the
  // positions drawn from it (the Windows build runs this test too).
  SampleRandom r(0);
  EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFull);
  const std::vector<std::uint64_t> sparse = chosen(1000000, 5, 1);
  const std::vector<std::uint64_t> dense = chosen(20, 8, 1);
  const std::vector<std::uint64_t> blocks = chosen(100000, 30000, 3);
  EXPECT_EQ(sparse, (std::vector<std::uint64_t>{107415, 113958, 323915, 366733, 547536}));
  EXPECT_EQ(dense, (std::vector<std::uint64_t>{0, 5, 7, 10, 12, 13, 17, 18}));
  std::uint64_t sum = 0;
  for (std::uint64_t p : blocks) sum = sum * 31 + p;
  EXPECT_EQ(sum, 7823683993155644809ull);
}

// Every position must be equally likely, and every pair of positions too
// (a sequential method that is wrong about the skips shows as a lean towards
// the start or the end, a wrong count for a block as a lean between blocks,
// a wrong subset within one as pairs close together or far apart); sparse
// (method D), dense (whole blocks: a block's mask, or positions added one by
// one where few of it are chosen), most of a block chosen, and draws that go
// from one method to the other as the blocks change.
TEST(NumberSample, EveryPositionAndPairEquallyLikely) {
  const struct {
    std::uint64_t total, n;
    std::vector<std::uint32_t> blocks;
  } cases[] = {{10, 3, {10}},    {10, 7, {10}},      {10, 7, {4}},     {20, 2, {20}},
               {60, 2, {60}},    {60, 2, {7}},       {60, 4, {60}},    {60, 30, {7, 1, 13}},
               {300, 90, {300}}, {300, 90, {13, 2}}, {300, 250, {64}}, {300, 2, {100, 3}},
               {600, 30, {100}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n) + " " +
                 std::to_string(c.blocks[0]));
    constexpr int kRounds = 40000;
    std::vector<int> hits(c.total);
    std::map<std::uint64_t, int> gaps;  // distance between the first two
    for (int seed = 0; seed < kRounds; ++seed) {
      const std::vector<std::uint64_t> p =
          chosen(c.total, c.n, static_cast<std::uint64_t>(seed), c.blocks);
      for (std::uint64_t q : p) ++hits[q];
      ++gaps[p[1] - p[0]];
    }
    const double expected = kRounds * static_cast<double>(c.n) / static_cast<double>(c.total);
    for (std::uint64_t q = 0; q < c.total; ++q) {
      // Some five standard deviations.
      EXPECT_NEAR(hits[q], expected, 5 * std::sqrt(expected)) << q;
    }
    // For n = 2 the two are d apart in total - d of the C(total, 2) pairs.
    if (c.n == 2) {
      const double pairs = static_cast<double>(c.total * (c.total - 1) / 2);
      for (std::uint64_t d : {1u, 2u, 6u, 7u, 10u, 19u, 30u, 59u, 99u, 150u}) {
        if (d >= c.total) continue;
        const double e = kRounds * static_cast<double>(c.total - d) / pairs;
        EXPECT_NEAR(gaps[d], e, 5 * std::sqrt(e) + 1) << d;
      }
    }
  }
}

// The probabilities against products of binomial coefficients (small cases,
// exact in doubles) and against the library's log-gamma (large ones, where
// a subtraction of huge logarithms would lose digits), and the draws against
// the probabilities.
TEST(NumberSample, HypergeometricProbabilitiesAndDraws) {
  auto choose = [](std::uint64_t a, std::uint64_t b) {
    double c = 1;
    for (std::uint64_t i = 0; i < b; ++i)
      c = c * static_cast<double>(a - i) / static_cast<double>(i + 1);
    return c;
  };
  const struct {
    std::uint64_t total, n, m;
  } small[] = {{10, 3, 4}, {50, 20, 10}, {50, 45, 40}, {60, 1, 59}, {30, 30, 7}, {40, 0, 5}};
  for (const auto& c : small) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n) + " " + std::to_string(c.m));
    double sum = 0;
    for (std::uint64_t k = 0; k <= c.m; ++k) {
      const double exact =
          k > c.n || c.m - k > c.total - c.n
              ? 0
              : choose(c.n, k) * choose(c.total - c.n, c.m - k) / choose(c.total, c.m);
      const double p = hypergeometricProbability(c.total, c.n, c.m, k);
      EXPECT_NEAR(p, exact, 1e-13 + 1e-12 * exact) << k;
      sum += p;
    }
    EXPECT_NEAR(sum, 1, 1e-12);
  }
  const struct {
    std::uint64_t total, n, m, k;
  } large[] = {{246000000, 60000000, 10000, 2439},
               {246000000, 60000000, 10000, 2200},
               {5000000000ull, 3000, 10000, 0},
               {5000000000ull, 4999990000ull, 10000, 10000},
               {1000000, 999000, 10000, 9990}};
  for (const auto& c : large) {
    const double ln = std::lgamma(c.n + 1.0) - std::lgamma(c.k + 1.0) -
                      std::lgamma(static_cast<double>(c.n - c.k) + 1) +
                      std::lgamma(static_cast<double>(c.total - c.n) + 1) -
                      std::lgamma(static_cast<double>(c.m - c.k) + 1) -
                      std::lgamma(static_cast<double>(c.total - c.n - c.m + c.k) + 1) -
                      std::lgamma(static_cast<double>(c.total) + 1) + std::lgamma(c.m + 1.0) +
                      std::lgamma(static_cast<double>(c.total - c.m) + 1);
    // The library's way loses some 1e-6 here; ours must agree within that.
    EXPECT_NEAR(hypergeometricProbability(c.total, c.n, c.m, c.k) / std::exp(ln), 1, 1e-5)
        << c.total << " " << c.k;
  }

  const struct {
    std::uint64_t total, n, m;
  } drawn[] = {{50, 20, 10}, {1000, 900, 30}, {246000000, 60000000, 10000}, {12, 12, 5}};
  for (const auto& c : drawn) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n) + " " + std::to_string(c.m));
    constexpr int kDraws = 40000;
    SampleRandom random(5);
    std::map<std::uint64_t, int> counts;
    for (int i = 0; i < kDraws; ++i) ++counts[sampleHypergeometric(random, c.total, c.n, c.m)];
    for (const auto& [k, seen] : counts) {
      const double e = kDraws * hypergeometricProbability(c.total, c.n, c.m, k);
      EXPECT_NEAR(seen, e, 5 * std::sqrt(e) + 2) << k;
    }
    // And the likely counts were all drawn about as often as they should be.
    for (std::uint64_t k = 0; k <= c.m; ++k) {
      const double e = kDraws * hypergeometricProbability(c.total, c.n, c.m, k);
      if (e > 50) {
        EXPECT_NEAR(counts[k], e, 5 * std::sqrt(e)) << k;
      }
    }
  }
}

TEST(NumberSample, BoundedDrawsAreUniform) {
  SampleRandom r(3);
  std::vector<int> hits(3);
  for (int i = 0; i < 30000; ++i) ++hits[r.below(3)];
  for (int h : hits) EXPECT_NEAR(h, 10000, 500);
}

TEST(NumberSample, OwnLogAndExpAgreeWithTheLibrary) {
  for (double x : {1e-300, 1e-17, 0.001, 0.5, 0.7071, 0.99999, 1.0, 1.5, 3.0, 1e6, 5e9}) {
    EXPECT_NEAR(sampleLog(x), std::log(x), 4e-16 * std::max(1.0, std::abs(std::log(x)))) << x;
  }
  for (double x : {-700.0, -40.0, -1.0, -1e-9, 0.0, 0.3, 1.0, 20.0}) {
    EXPECT_NEAR(sampleExp(x), std::exp(x), 1e-15 * std::exp(x)) << x;
  }
}

}  // namespace
}  // namespace haoduan
