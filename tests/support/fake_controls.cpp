#include "support/fake_controls.h"

#include <chrono>

namespace haoduan::test {

FakeControls::FakeControls() {
  onProgress = [this](ProgressBar bar, char kind, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    progressWrites_.push_back({bar, kind, value});
  };
}

void FakeControls::showMessage(const Text& text) {
  if (onShowMessage) onShowMessage(text);
  MemoryControls::showMessage(text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shown_;
  }
  changed_.notify_all();
}

bool FakeControls::askYesNo(const Text& question) {
  std::lock_guard<std::mutex> lock(mutex_);
  questions_.push_back(question);
  return answer;
}

std::vector<Text> FakeControls::questions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

bool FakeControls::waitForMessages(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shown_ >= n; });
}

std::vector<FakeControls::ProgressWrite> FakeControls::progressWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progressWrites_;
}

}  // namespace haoduan::test
