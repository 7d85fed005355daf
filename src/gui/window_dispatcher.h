// Runs work on the window thread for other threads and waits for it.
//
// Job threads never touch widgets; they hand each control operation to this
// dispatcher, which runs it on the window thread (the thread of the
// QApplication) and returns once it has run, so one job's operations take
// effect in call order. The hand-off goes through a std::mutex of our own
// rather than Qt's blocking queued connection so that the window thread's
// writes are ordered before the job's reads in a way race detectors can see.
//
// After stop() (the event loop has ended) nothing is run any more and every
// waiting or later caller returns at once, so a job can never hang on a
// window that no longer answers.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace haoduan {

class WindowDispatcher {
 public:
  // The one dispatcher of the process; it lives until the process ends.
  static WindowDispatcher& instance();

  // True on the thread of the QApplication.
  static bool onWindowThread();

  // Runs work on the window thread (directly when called there) and returns
  // true once it has run; false when the dispatcher was stopped first.
  bool run(std::function<void()> work);

  // A one-shot signal from the window thread to a waiting job.
  struct Latch {
    bool open = false;
  };
  void openLatch(Latch& latch);
  // Returns when the latch is open (true) or the dispatcher stopped (false).
  bool waitLatch(const Latch& latch);

  // Called on the window thread when its event loop has ended.
  void stop();
  bool stopped() const;

 private:
  struct Call {
    std::function<void()> work;
    bool done = false;
  };
  void drain();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Call>> queue_;
  bool stopped_ = false;
};

}  // namespace haoduan
