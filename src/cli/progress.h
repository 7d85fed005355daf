// The progress bar of long commands (a province's harvest, a big generation),
// drawn on one line of standard error that is redrawn in place.
//
// Drawn only when standard error is a terminal and the user did not ask for
// quiet: a log file or a pipe gets no carriage returns and escape codes.
// One thread only.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace haoduan::cli {

// What one frame shows. Texts are UTF-8.
struct ProgressFrame {
  std::string label;        // what runs, e.g. "获取 浙江省"
  double fraction = 0;      // of the whole job, 0..1
  std::string counts;       // e.g. "城市 3/11"
  double rate = -1;         // units per second; negative while unknown
  std::string rateUnit;     // e.g. "页/秒"
  double secondsLeft = -1;  // negative while unknown
};

// The frame as one line of at most `columns` display columns (no line end):
// label, bar, percentage, counts, rate, time left. The bar shrinks first,
// then goes; a line still too wide is cut at a character boundary.
std::string renderProgressLine(const ProgressFrame& frame, int columns);

// "0:42", "12:05", "1:02:03"; "--:--" for a negative time.
std::string formatDuration(double seconds);

class ProgressDisplay {
 public:
  using Clock = std::function<double()>;  // seconds from any fixed point

  // enabled false: every call does nothing.
  ProgressDisplay(std::ostream& err, bool enabled, int columns, Clock clock);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // A new job: the clock for rate and time left starts now.
  void start(std::string label, std::string rateUnit);
  // fraction of the job done; units done so far (for the rate). Frames are
  // drawn at most ten times a second, and always for the first update.
  void update(double fraction, std::string counts, double units);
  // Clears the line so that later messages start on a clean line.
  void finish();
  // Whether anything is drawn at all.
  bool enabled() const { return enabled_; }
  // The display's clock, for what a frame counts itself (seconds waited).
  double now() const { return clock_(); }

 private:
  std::ostream& err_;
  bool enabled_;
  int columns_;
  Clock clock_;
  ProgressFrame frame_;
  double started_ = 0;
  double lastDrawn_ = -1;
  bool drawn_ = false;
};

}  // namespace haoduan::cli
