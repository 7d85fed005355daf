#include "web/watchdog.h"

#include "web/fetch_rules.h"

namespace haoduan {

using std::chrono::milliseconds;

namespace {

std::string millisText(long ms) {
  return std::to_string(ms) + " ms";
}

}  // namespace

Watchdog::Watchdog(const FetchLimits& limits, const std::atomic<bool>* abort,
                   Clock::time_point start, Clock::duration stallSlack)
    : abort_(abort),
      connectMs_(fetch_rules::atLeastOne(limits.connectTimeoutMs)),
      stallMs_(fetch_rules::atLeastOne(limits.stallTimeoutMs)),
      totalMs_(fetch_rules::atLeastOne(limits.totalTimeoutMs)),
      deadline_(start + milliseconds(totalMs_)),
      stallSlack_(stallSlack) {}

long Watchdog::remainingMs(long limitMs, Clock::time_point now) const {
  const long left =
      static_cast<long>(std::chrono::duration_cast<milliseconds>(deadline_ - now).count());
  const long ms = limitMs < left ? limitMs : left;
  return ms < 1 ? 1L : ms;
}

bool Watchdog::waitedOut(Clock::time_point asked, Clock::time_point now) const {
  return now >= deadline_ || now - asked >= milliseconds(stallMs_);
}

std::optional<WatchdogVerdict> Watchdog::check(const ExchangeProgress& progress,
                                               Clock::time_point now) const {
  if (abort_ != nullptr && abort_->load()) return cancelled();
  if (now >= deadline_) return pastDeadline();
  if (progress.connecting) {
    if (now - progress.connectStart >= milliseconds(connectMs_)) return noConnection();
    return std::nullopt;
  }
  if (!progress.sending && now - progress.lastActivity >= milliseconds(stallMs_) + stallSlack_) {
    return stalled();
  }
  return std::nullopt;
}

std::optional<WatchdogVerdict> Watchdog::watch(std::unique_lock<std::mutex>& lock,
                                               std::condition_variable& changed,
                                               const std::function<bool()>& done,
                                               const std::function<ExchangeProgress()>& progress,
                                               std::chrono::milliseconds interval) const {
  for (;;) {
    if (done()) return std::nullopt;
    if (auto verdict = check(progress(), Clock::now())) return verdict;
    changed.wait_for(lock, interval);
  }
}

WatchdogVerdict Watchdog::cancelled() const {
  return {FetchFailure::cancelled, "the exchange was cancelled"};
}

WatchdogVerdict Watchdog::pastDeadline() const {
  return {FetchFailure::timedOut, "the exchange took longer than " + millisText(totalMs_)};
}

WatchdogVerdict Watchdog::noConnection() const {
  return {FetchFailure::timedOut, "no connection within " + millisText(connectMs_)};
}

WatchdogVerdict Watchdog::stalled() const {
  return {FetchFailure::timedOut, "no data received for " + millisText(stallMs_)};
}

}  // namespace haoduan
