#include "lists/number_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace haoduan {
namespace {

std::vector<std::uint64_t> chosen(std::uint64_t total, std::uint64_t n, std::uint64_t seed) {
  SequentialSample s(total, n, seed);
  std::vector<std::uint64_t> out;
  while (s.left() > 0) out.push_back(s.next());
  return out;
}

// Sparse draws go through method D, dense ones through method A, and a sparse
// draw turns dense as it nears its end; every case must give n distinct
// ascending positions in range.
TEST(NumberSample, CountDistinctAscendingInRange) {
  const struct {
    std::uint64_t total, n;
  } cases[] = {{1, 1},       {10, 0},         {10, 1},          {10, 3},           {10, 10},
               {1000, 2},    {1000, 76},      {1000, 77},       {1000, 999},       {100000, 99999},
               {1000000, 1}, {1000000, 1000}, {36300000, 5000}, {5000000000ull, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n));
    for (std::uint64_t seed : {0u, 42u}) {
      const std::vector<std::uint64_t> p = chosen(c.total, c.n, seed);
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
  // The stream is fixed by the seed on every platform, and so are the
  // positions drawn from it (the Windows build runs this test too).
  SampleRandom r(0);
  EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFull);
  const std::vector<std::uint64_t> sparse = chosen(1000000, 5, 1);
  const std::vector<std::uint64_t> dense = chosen(20, 8, 1);
  EXPECT_EQ(sparse, (std::vector<std::uint64_t>{107415, 113958, 323915, 366733, 547536}));
  EXPECT_EQ(dense, (std::vector<std::uint64_t>{0, 1, 4, 5, 8, 15, 16, 19}));
}

// Every position must be equally likely, and every pair of positions too
// (a sequential method that is wrong about the skips shows as a lean towards
// the start or the end, or as pairs close together); sparse (method D) and
// dense (the thinned coin, its rate chosen again and again) both.
TEST(NumberSample, EveryPositionAndPairEquallyLikely) {
  const struct {
    std::uint64_t total, n;
  } cases[] = {{10, 3}, {10, 7}, {20, 2}, {60, 2}, {60, 4}, {300, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n));
    constexpr int kRounds = 40000;
    std::vector<int> hits(c.total);
    std::map<std::uint64_t, int> gaps;  // distance between the first two
    for (int seed = 0; seed < kRounds; ++seed) {
      const std::vector<std::uint64_t> p = chosen(c.total, c.n, static_cast<std::uint64_t>(seed));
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
      for (std::uint64_t d : {1u, 2u, 10u, 19u, 30u, 59u}) {
        if (d >= c.total) continue;
        const double e = kRounds * static_cast<double>(c.total - d) / pairs;
        EXPECT_NEAR(gaps[d], e, 5 * std::sqrt(e) + 1) << d;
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
