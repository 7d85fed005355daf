/*
 * Builds one status line from a ProgressFrame and redraws it in place on standard error. `start`
 * resets the frame and the start time. Each later `update` skips frames that come too soon, works
 * out the rate and the time left from the elapsed time, and redraws the line with a carriage
 * return and an erase-to-end code. `finish` and the destructor clear the line only if something
 * was drawn, so a line is not left behind after an error. `update` measures from `started_`, so it
 * expects `start` to have been called first.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/utf8_text.h"

namespace haoduan::cli {

namespace {

std::string formatRate(double rate, const std::string& unit) {
  // A negative rate means unknown and gives an empty text, which leaves the rate out of the line.
  if (rate < 0) return std::string();
  char buf[32];
  // One decimal below 10: 3.46 gives "3.5", 42.7 gives "43".
  std::snprintf(buf, sizeof buf, rate < 10 ? "%.1f" : "%.0f", rate);
  return std::string(buf) + " " + unit;
}

}  // namespace

std::string formatDuration(double seconds) {
  if (seconds < 0 || !std::isfinite(seconds)) return "--:--";
  // Rounds to whole seconds first: 59.6 gives "1:00", and 3723.4 gives "1:02:03".
  const long long total = std::llround(seconds);
  char buf[32];
  if (total >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
  }
  return buf;
}

std::string renderProgressLine(const ProgressFrame& frame, int columns) {
  // NaN or infinity counts as 0, then the fraction is clamped to 0..1.
  const double f = std::clamp(std::isfinite(frame.fraction) ? frame.fraction : 0.0, 0.0, 1.0);
  char percent[8];
  // Truncates, so 0.999 shows " 99%" and 100% appears only at 1.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(f * 100));

  std::string tail = std::string(" ") + percent;
  if (!frame.counts.empty()) tail += "  " + frame.counts;
  const std::string rate = formatRate(frame.rate, frame.rateUnit);
  if (!rate.empty()) tail += "  " + rate;
  tail += "  剩余 " + formatDuration(frame.secondsLeft);

  std::string head = frame.label;
  // Room for " [" + bar + "]" between head and tail.
  const int room = columns - displayWidth(head) - displayWidth(tail) - 3;
  const int barWidth = std::min(room, 30);
  std::string line = head;
  if (barWidth >= 5) {
    // Truncated: at 0.5 with width 30, there are 15 '#' and 15 '.'.
    const int filled = static_cast<int>(f * barWidth);
    line += " [" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(barWidth - filled), '.') + "]";
  }
  line += tail;
  return line.substr(0, bytesWithinWidth(line, columns));
}

ProgressDisplay::ProgressDisplay(std::ostream& err, bool enabled, int columns, Clock clock)
    : err_(err), enabled_(enabled), columns_(columns), clock_(std::move(clock)) {}

ProgressDisplay::~ProgressDisplay() {
  finish();
}

void ProgressDisplay::start(std::string label, std::string rateUnit) {
  if (!enabled_) return;
  frame_ = ProgressFrame{};
  frame_.label = std::move(label);
  frame_.rateUnit = std::move(rateUnit);
  started_ = clock_();
  lastDrawn_ = -1;
}

void ProgressDisplay::update(double fraction, std::string counts, double units) {
  if (!enabled_) return;
  const double now = clock_();
  // Skips a frame drawn within 0.1 s of the last one, unless the job has reached 1, so the final
  // frame is always shown. A skipped frame's counts are lost.
  if (lastDrawn_ >= 0 && now - lastDrawn_ < 0.1 && fraction < 1) return;
  const double elapsed = now - started_;
  frame_.fraction = fraction;
  frame_.counts = std::move(counts);
  // A rate over a blink of time says nothing yet.
  frame_.rate = elapsed >= 0.5 ? units / elapsed : -1;
  // Linear extrapolation: 20 s elapsed at 0.25 done gives 20 × 0.75 / 0.25 = 60 s left.
  frame_.secondsLeft = elapsed >= 0.5 && fraction > 0 ? elapsed * (1 - fraction) / fraction : -1;
  // Leaves the last column free: writing there makes some terminals wrap.
  err_ << '\r' << renderProgressLine(frame_, columns_ - 1) << "\x1b[K" << std::flush;
  lastDrawn_ = now;
  drawn_ = true;
}

void ProgressDisplay::finish() {
  // Nothing written if nothing was drawn, so a disabled or unused display emits no escape codes.
  if (!enabled_ || !drawn_) return;
  err_ << "\r\x1b[K" << std::flush;
  drawn_ = false;
}

}  // namespace haoduan::cli
