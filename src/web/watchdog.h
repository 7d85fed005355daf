// The time limits and the abort flag of one exchange, kept apart from the HTTP
// client: FetchLimits' connect, stall and whole-exchange limits, and
// FetchRequest::abort, turned into the moment an exchange must end and why.
//
// A backend whose client keeps some limits itself (libcurl) asks check() from
// its progress callback; one whose client cannot be trusted to return
// (WinINet) runs the exchange on a thread of its own and has the calling
// thread wait in watch(), which returns as soon as a limit runs out or the
// abort flag is set, whatever the exchange thread is blocked in.
//
// A Watchdog is immutable once made: any thread may call it. The progress it
// reads is the caller's, under the caller's own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "web/fetch.h"

namespace haoduan {

// How far an exchange has come, as its I/O side reports it.
struct ExchangeProgress {
  using Clock = std::chrono::steady_clock;
  // Name resolution and connecting (TLS and proxy set-up included) under way,
  // since connectStart: the connect limit's time, not the stall limit's.
  bool connecting = false;
  Clock::time_point connectStart;
  // A request going out: the line is busy though nothing comes back.
  bool sending = false;
  // When a byte last moved either way (or the exchange took a step).
  Clock::time_point lastActivity;
};

// Why an exchange must end now.
struct WatchdogVerdict {
  FetchFailure failure = FetchFailure::none;  // cancelled or timedOut
  std::string detail;                         // for FetchResult::status
};

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // The exchange started at start. stallSlack is how long past the stall limit
  // check() lets a quiet line go, for a client whose own receive time-out is
  // meant to end a stall first (check() is then only the back-stop).
  Watchdog(const FetchLimits& limits, const std::atomic<bool>* abort, Clock::time_point start,
           Clock::duration stallSlack = Clock::duration::zero());

  // The end of the whole exchange, redirects included.
  Clock::time_point deadline() const { return deadline_; }
  long connectMs() const { return connectMs_; }
  long stallMs() const { return stallMs_; }

  // A time-out of limitMs for the client, cut to what is left of the
  // deadline at now; never below 1 ms (0 means "none" to many clients).
  long remainingMs(long limitMs, Clock::time_point now) const;
  // Whether a wait that began at asked has by now run into the stall limit or
  // the deadline (for a client that reports a time-out as some other error).
  bool waitedOut(Clock::time_point asked, Clock::time_point now) const;

  // nullopt while the exchange may go on; otherwise why it must end: the
  // abort flag (cancelled) before the deadline, the connect limit while
  // connecting, the stall limit (plus the slack) while neither connecting nor
  // sending (all timedOut).
  std::optional<WatchdogVerdict> check(const ExchangeProgress& progress,
                                       Clock::time_point now) const;

  // Waits on changed with lock held (it is released while waiting) until
  // done() is true (nullopt) or check() of progress() ends the exchange (its
  // verdict). Both functions are called with lock held; check() runs at least
  // every interval, so a verdict comes at most that late.
  std::optional<WatchdogVerdict> watch(std::unique_lock<std::mutex>& lock,
                                       std::condition_variable& changed,
                                       const std::function<bool()>& done,
                                       const std::function<ExchangeProgress()>& progress,
                                       std::chrono::milliseconds interval) const;

  // The verdicts in the words every backend reports them.
  WatchdogVerdict cancelled() const;
  WatchdogVerdict pastDeadline() const;
  WatchdogVerdict noConnection() const;
  WatchdogVerdict stalled() const;

 private:
  const std::atomic<bool>* abort_;
  long connectMs_;
  long stallMs_;
  long totalMs_;
  Clock::time_point deadline_;
  Clock::duration stallSlack_;
};

}  // namespace haoduan
