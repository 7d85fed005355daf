// An in-memory stand-in for the window, for suites that run jobs and list
// builders without Qt. It keeps the real controls' rules (it builds on
// MemoryControls) and also records every progress write and lets a test
// wait for messages or hold a job inside its message box. Thread-safe, so
// several jobs may use one fake at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "support/memory_controls.h"

namespace haoduan::test {

class FakeControls : public MemoryControls {
 public:
  FakeControls();

  void showMessage(const Text& text) override;
  // Records the question and answers with `answer` (否 unless a test says).
  bool askYesNo(const Text& question) override;
  std::vector<Text> questions() const;
  bool answer = false;

  // Waits until at least n messages were shown; false on time-out.
  bool waitForMessages(size_t n, int timeoutMs = 30000) const;
  // Every (bar, kind, value) write, in order; kind 'm' maximum, 'p' position.
  struct ProgressWrite {
    ProgressBar bar;
    char kind;
    int value;
  };
  std::vector<ProgressWrite> progressWrites() const;
  // Called before showMessage records its text; may block to hold the job in
  // its message box.
  std::function<void(const Text&)> onShowMessage;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  size_t shown_ = 0;
  std::vector<Text> questions_;
  std::vector<ProgressWrite> progressWrites_;
};

}  // namespace haoduan::test
