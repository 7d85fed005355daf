// What every benchmark measures with: seconds on a steady clock and the
// median of several rounds, which a shared, noisy machine disturbs least; and
// the smoke switch (bench_smoke.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_smoke.h"

namespace haoduan::bench {

// Seconds on the steady clock; only the difference of two readings means anything.
inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The middle value (the upper of the two middle ones for an even count). The
// rounds must not be empty.
inline double median(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace haoduan::bench
