/*
 * Queues job messages by ticket: wait() takes the next ticket and blocks until serving_ reaches
 * it, the Turn's destructor advances serving_ and wakes the rest, and close() releases every
 * waiter without a turn.
 */
#include "app/message_turns.h"

namespace haoduan {

MessageTurns::Turn::~Turn() {
  if (turns_ != nullptr) turns_->giveBack();
}

MessageTurns::Turn MessageTurns::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return Turn(nullptr);
  const std::uint64_t ticket = issued_++;
  next_.wait(lock, [&] { return closed_ || serving_ == ticket; });
  if (closed_) return Turn(nullptr);
  held_ = true;
  return Turn(this);
}

bool MessageTurns::showing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

int MessageTurns::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The difference counts the holder too; for example, 3 issued and 1 served with one held gives 1
  // waiting.
  return static_cast<int>(issued_ - serving_) - (held_ ? 1 : 0);
}

void MessageTurns::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  next_.notify_all();
}

void MessageTurns::giveBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  ++serving_;
  next_.notify_all();
}

}  // namespace haoduan
