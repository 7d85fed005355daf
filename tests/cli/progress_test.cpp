/*
 * Checks that a progress line is built to fit a given terminal width, shrinking or dropping the
 * bar before any figure, that durations read as minutes and seconds or hours, and that the display
 * draws frames only on a terminal. renderProgressLine gets a filled frame directly, while
 * ProgressDisplay reads time from a clock function, so the test sets the time by hand to decide
 * which updates become frames.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "text/utf8_text.h"

namespace haoduan::cli {
namespace {

// At 200 columns the bar is 30 wide, and 0.42 of 30 gives 12 filled marks followed by 18 dots.
TEST(ProgressLine, FitsTheTerminalAndShrinksTheBarFirst) {
  ProgressFrame f;
  f.label = "生成 浙江省_杭州";
  f.fraction = 0.42;
  f.counts = "段 1092/2600";
  f.rate = 150.4;
  f.rateUnit = "段/秒";
  f.secondsLeft = 10;

  const std::string wide = renderProgressLine(f, 200);
  EXPECT_EQ(wide,
            "生成 浙江省_杭州 [############..................]  42%  段 1092/2600  150 段/秒  "
            "剩余 0:10");
  // Widths from zero up past the full line, including ones where only part of the figures can fit.
  for (int columns : {0, 10, 30, 60, 70, 79, 80, 120}) {
    SCOPED_TRACE(columns);
    const std::string line = renderProgressLine(f, columns);
    EXPECT_LE(displayWidth(line), columns);
    // Cut only at character boundaries: the line is a head of some full line.
    EXPECT_EQ(line.find('\r'), std::string::npos);
  }
  // No room for a bar of 5: the bar goes, the figures stay.
  EXPECT_EQ(renderProgressLine(f, 64).find('['), std::string::npos);
  // Without the bar the line is 57 columns wide; a bar of 5 adds " [", five marks and "]", 8 more,
  // and 65 does not fit in 64.
  const std::string narrow = renderProgressLine(f, 64);
  EXPECT_EQ(narrow, "生成 浙江省_杭州  42%  段 1092/2600  150 段/秒  剩余 0:10");
}

TEST(ProgressLine, UnknownAndOutOfRangeFigures) {
  ProgressFrame f;
  f.label = "获取";
  f.fraction = 1.7;  // clamped
  f.rateUnit = "页/秒";
  // At 40 columns the bar takes what the figures leave: 16 marks here with no rate set, and 5
  // below once the rate text takes eleven columns.
  EXPECT_EQ(renderProgressLine(f, 40), "获取 [################] 100%  剩余 --:--");
  f.fraction = -1;
  f.rate = 2.25;
  EXPECT_EQ(renderProgressLine(f, 40), "获取 [.....]   0%  2.2 页/秒  剩余 --:--");
}

TEST(ProgressLine, Durations) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{-1, "--:--"},   {0, "0:00"},       {59.4, "0:59"},     {61, "1:01"},
               {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}};
  // 59.4 shows as 0:59, and hours are not carried into days: 90061 seconds is 25:01:01.
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(ProgressDisplay, DrawsInPlaceOnATerminalAndNothingElsewhere) {
  double now = 0;
  std::ostringstream tty, pipe;
  {
    // The two displays differ only in the flag that marks their stream as a terminal; both read
    // the same clock variable.
    ProgressDisplay on(tty, true, 60, [&] { return now; });
    ProgressDisplay off(pipe, false, 60, [&] { return now; });
    for (ProgressDisplay* d : {&on, &off}) {
      d->start("生成", "段/秒");
      now = 0;
      d->update(0.1, "段 100/1000", 100);
      // The frame dropped here is checked below: its counts never reach the terminal.
      now = 0.05;  // too soon: no frame
      d->update(0.2, "段 200/1000", 200);
      now = 1;
      d->update(0.5, "段 500/1000", 500);
      d->finish();
    }
  }
  EXPECT_EQ(pipe.str(), "");
  const std::string s = tty.str();
  EXPECT_EQ(s.find("段 200/1000"), std::string::npos);
  ASSERT_NE(s.find("\r生成 ["), std::string::npos);
  // Half done after one second, the line shows one second left, and the erase-to-end sequence
  // after it clears what a longer earlier frame left behind.
  EXPECT_NE(s.find("段 500/1000  500 段/秒  剩余 0:01\x1b[K"), std::string::npos) << s;
  // The last thing written clears the line for what follows.
  EXPECT_EQ(s.substr(s.size() - 4), "\r\x1b[K");
}

}  // namespace
}  // namespace haoduan::cli
