// The watchdog that keeps an exchange's limits and abort flag: when each limit
// runs out and in what words, checked on a clock the test sets, then the wait
// that a backend's calling thread spends in watch().
#include "web/watchdog.h"

#include <gtest/gtest.h>

#include <thread>

namespace haoduan {
namespace {

using Clock = Watchdog::Clock;
using std::chrono::milliseconds;

FetchLimits smallLimits() {
  FetchLimits limits;
  limits.connectTimeoutMs = 100;
  limits.stallTimeoutMs = 200;
  limits.totalTimeoutMs = 1000;
  return limits;
}

TEST(Watchdog, EachLimitAtItsMoment) {
  const Clock::time_point t0 = Clock::now();
  const struct {
    const char* what;
    bool connecting;
    int connectStartMs;
    bool sending;
    int lastActivityMs;
    int nowMs;
    int slackMs;
    bool abort;
    FetchFailure failure;  // none: go on
    const char* detail;
  } cases[] = {
      {"quiet, within the stall limit", false, 0, false, 0, 199, 0, false, FetchFailure::none, ""},
      {"quiet for the stall limit", false, 0, false, 0, 200, 0, false, FetchFailure::timedOut,
       "no data received for 200 ms"},
      {"quiet from the last byte on", false, 0, false, 300, 499, 0, false, FetchFailure::none, ""},
      {"slack for the client's own time-out", false, 0, false, 0, 249, 50, false,
       FetchFailure::none, ""},
      {"slack used up", false, 0, false, 0, 250, 50, false, FetchFailure::timedOut,
       "no data received for 200 ms"},
      {"sending is traffic", false, 0, true, 0, 900, 0, false, FetchFailure::none, ""},
      // While connecting only the connect limit counts, from when it began.
      {"connecting", true, 500, false, 0, 599, 0, false, FetchFailure::none, ""},
      {"connect limit", true, 500, false, 0, 600, 0, false, FetchFailure::timedOut,
       "no connection within 100 ms"},
      {"deadline, though busy", false, 0, true, 990, 1000, 0, false, FetchFailure::timedOut,
       "the exchange took longer than 1000 ms"},
      {"deadline while connecting", true, 950, false, 0, 1000, 0, false, FetchFailure::timedOut,
       "the exchange took longer than 1000 ms"},
      {"abort first of all", false, 0, false, 0, 5000, 0, true, FetchFailure::cancelled,
       "the exchange was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> abort{c.abort};
    const Watchdog watchdog(smallLimits(), &abort, t0, milliseconds(c.slackMs));
    ExchangeProgress progress;
    progress.connecting = c.connecting;
    progress.connectStart = t0 + milliseconds(c.connectStartMs);
    progress.sending = c.sending;
    progress.lastActivity = t0 + milliseconds(c.lastActivityMs);
    const auto verdict = watchdog.check(progress, t0 + milliseconds(c.nowMs));
    if (c.failure == FetchFailure::none) {
      EXPECT_FALSE(verdict.has_value()) << verdict->detail;
      continue;
    }
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->failure, c.failure);
    EXPECT_EQ(verdict->detail, c.detail);
  }
}

TEST(Watchdog, LimitsOfZeroOrBelowAreTheSmallest) {
  FetchLimits limits;
  limits.connectTimeoutMs = 0;
  limits.stallTimeoutMs = -5;
  limits.totalTimeoutMs = 0;
  const Clock::time_point t0 = Clock::now();
  const Watchdog watchdog(limits, nullptr, t0);
  EXPECT_EQ(watchdog.connectMs(), 1);
  EXPECT_EQ(watchdog.stallMs(), 1);
  EXPECT_EQ(watchdog.deadline(), t0 + milliseconds(1));
  ExchangeProgress progress;
  progress.lastActivity = t0;
  EXPECT_FALSE(watchdog.check(progress, t0).has_value());
  EXPECT_TRUE(watchdog.check(progress, t0 + milliseconds(1)).has_value());
}

TEST(Watchdog, ClientTimeOutsStayWithinTheDeadline) {
  const Clock::time_point t0 = Clock::now();
  const Watchdog watchdog(smallLimits(), nullptr, t0);
  EXPECT_EQ(watchdog.remainingMs(200, t0), 200);
  EXPECT_EQ(watchdog.remainingMs(200, t0 + milliseconds(900)), 100);
  // Never 0, which many clients take for "no time-out".
  EXPECT_EQ(watchdog.remainingMs(200, t0 + milliseconds(1000)), 1);
  EXPECT_EQ(watchdog.remainingMs(200, t0 + milliseconds(5000)), 1);
  EXPECT_EQ(watchdog.remainingMs(0, t0), 1);

  EXPECT_FALSE(watchdog.waitedOut(t0 + milliseconds(100), t0 + milliseconds(299)));
  EXPECT_TRUE(watchdog.waitedOut(t0 + milliseconds(100), t0 + milliseconds(300)));
  EXPECT_TRUE(watchdog.waitedOut(t0 + milliseconds(950), t0 + milliseconds(1000)));
}

// The calling thread's wait, with an exchange thread that reports progress.
struct Watched {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  ExchangeProgress progress;

  std::optional<WatchdogVerdict> watch(const Watchdog& watchdog) {
    std::unique_lock<std::mutex> lock(mutex);
    return watchdog.watch(
        lock, changed, [this] { return done; }, [this] { return progress; }, milliseconds(10));
  }
};

TEST(Watchdog, WatchEndsWhenTheExchangeIsDone) {
  Watched w;
  w.progress.lastActivity = Clock::now();
  FetchLimits limits;  // far longer than the exchange
  const Watchdog watchdog(limits, nullptr, Clock::now());
  std::thread exchange([&w] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(milliseconds(5));
      std::lock_guard<std::mutex> lock(w.mutex);
      w.progress.lastActivity = Clock::now();
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    w.done = true;
    w.changed.notify_all();
  });
  EXPECT_FALSE(w.watch(watchdog).has_value());
  exchange.join();
}

TEST(Watchdog, WatchGivesUpOnAnExchangeThatNeverEnds) {
  // An exchange thread blocked for good: the abort flag, or the stall limit,
  // ends the wait all the same.
  {
    Watched w;
    w.progress.lastActivity = Clock::now();
    std::atomic<bool> abort{false};
    const Watchdog watchdog(FetchLimits(), &abort, Clock::now());
    std::thread stopper([&abort] {
      std::this_thread::sleep_for(milliseconds(30));
      abort = true;
    });
    const auto verdict = w.watch(watchdog);
    stopper.join();
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->failure, FetchFailure::cancelled);
  }
  {
    Watched w;
    w.progress.lastActivity = Clock::now();
    FetchLimits limits;
    limits.stallTimeoutMs = 30;
    const Watchdog watchdog(limits, nullptr, Clock::now());
    const auto verdict = w.watch(watchdog);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->failure, FetchFailure::timedOut);
    EXPECT_EQ(verdict->detail, "no data received for 30 ms");
  }
}

}  // namespace
}  // namespace haoduan
