// The two progress bars as the jobs see them, one model for every
// implementation of Controls: the values last written (limited to 0..32767;
// the position reads back even above the maximum, as written) and what a bar
// draws from them. Not locked: each owner guards it as it guards its controls.
#pragma once

#include <algorithm>
#include <array>

#include "app/controls.h"

namespace haoduan {

class ProgressModel {
 public:
  int maximum(ProgressBar bar) const { return maximums_[at(bar)]; }
  int position(ProgressBar bar) const { return positions_[at(bar)]; }
  // Both return the value as stored.
  int setMaximum(ProgressBar bar, int value) { return maximums_[at(bar)] = clampProgress(value); }
  int setPosition(ProgressBar bar, int value) { return positions_[at(bar)] = clampProgress(value); }

  // What the bar draws: a range 0..top that is never empty (an empty one
  // would make some bars a busy indicator) and a filled part within it.
  struct Drawn {
    int top;
    int filled;
  };
  Drawn drawn(ProgressBar bar) const {
    const int top = maximum(bar);
    return {top > 0 ? top : 1, std::min(position(bar), top > 0 ? top : 0)};
  }

 private:
  static std::size_t at(ProgressBar bar) { return bar == ProgressBar::outer ? 0 : 1; }
  std::array<int, 2> maximums_{100, 100};
  std::array<int, 2> positions_{0, 0};
};

}  // namespace haoduan
