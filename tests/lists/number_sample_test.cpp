#include "lists/number_sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace haoduan {
namespace {

// The chosen positions, whichever way they were drawn.
std::vector<std::uint64_t> chosen(std::uint64_t total, std::uint64_t n, std::uint64_t seed) {
  const SamplePositions s = samplePositions(total, n, seed);
  if (!s.leaveOut) return s.positions;
  std::vector<std::uint64_t> out;
  size_t j = 0;
  for (std::uint64_t p = 0; p < total; ++p) {
    if (j < s.positions.size() && s.positions[j] == p) {
      ++j;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

TEST(NumberSample, CountDistinctAscendingInRange) {
  const struct {
    std::uint64_t total, n;
  } cases[] = {{1, 1},  {10, 0},  {10, 3},         {10, 5},
               {10, 6}, {10, 10}, {100000, 99999}, {1000000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.n));
    const std::vector<std::uint64_t> p = chosen(c.total, c.n, 42);
    ASSERT_EQ(p.size(), c.n);
    EXPECT_TRUE(std::adjacent_find(p.begin(), p.end(), std::greater_equal<>()) == p.end());
    if (!p.empty()) {
      EXPECT_LT(p.back(), c.total);
    }
  }
  // More than half is drawn as what to leave out.
  EXPECT_FALSE(samplePositions(10, 5, 1).leaveOut);
  EXPECT_TRUE(samplePositions(10, 6, 1).leaveOut);
  EXPECT_EQ(samplePositions(10, 6, 1).positions.size(), 4u);
}

TEST(NumberSample, SameSeedSameSampleOtherSeedOtherSample) {
  EXPECT_EQ(chosen(36300000, 5000, 7), chosen(36300000, 5000, 7));
  EXPECT_NE(chosen(36300000, 5000, 7), chosen(36300000, 5000, 8));
  // The stream is fixed by the seed on every platform.
  SampleRandom r(0);
  EXPECT_EQ(r.next(), 0xE220A8397B1DCDAFull);
}

// Every position must be equally likely, on both sides of the half-way
// switch; a bias in drawing or in topping up repeats shows here.
TEST(NumberSample, EveryPositionEquallyLikely) {
  for (std::uint64_t n : {3u, 7u}) {
    SCOPED_TRACE(n);
    constexpr std::uint64_t kTotal = 10;
    constexpr int kRounds = 20000;
    std::vector<int> hits(kTotal);
    for (int seed = 0; seed < kRounds; ++seed) {
      for (std::uint64_t p : chosen(kTotal, n, static_cast<std::uint64_t>(seed))) ++hits[p];
    }
    const double expected = kRounds * static_cast<double>(n) / kTotal;
    for (std::uint64_t p = 0; p < kTotal; ++p) {
      // Some five standard deviations.
      EXPECT_NEAR(hits[p], expected, 5 * std::sqrt(expected)) << p;
    }
  }
}

TEST(NumberSample, BoundedDrawsAreUniform) {
  SampleRandom r(3);
  std::vector<int> hits(3);
  for (int i = 0; i < 30000; ++i) ++hits[r.below(3)];
  for (int h : hits) EXPECT_NEAR(h, 10000, 500);
}

}  // namespace
}  // namespace haoduan
