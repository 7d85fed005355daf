#include "app/shared_state.h"

#include <thread>

#include "app/segment_box.h"

namespace haoduan {

SegmentSlot::SegmentSlot() : list_(std::make_shared<const SegmentList>()) {}

SegmentListPtr SegmentSlot::take() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return list_;
}

void SegmentSlot::replaceFromBox(const Text& boxText) {
  replace(std::move(readSegmentBox(boxText).segments));
}

void SegmentSlot::replace(SegmentList list) {
  auto fresh = std::make_shared<const SegmentList>(std::move(list));
  SegmentListPtr old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::move(list_);
    list_ = std::move(fresh);
  }
  // `old` is freed here, outside the lock, unless another job still holds it.
}

void SegmentSlot::release() {
  replace(SegmentList());
}

bool SharedState::stopGenerationForExit(std::chrono::milliseconds limit) {
  stopWriting = true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (generationBusy && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return !generationBusy;
}

}  // namespace haoduan
