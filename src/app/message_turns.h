// The jobs' messages, one at a time.
//
// A job's message is a box owned by the main window and modal to it, so a
// click or a key can never go past it into the window. Messages that come
// while one is up wait their turn and are shown one after another in the
// order they came, never stacked. Each window takes a turn before it shows a
// job's box and gives it back when the box is closed.
//
// Any thread. After close() (the window is gone) every waiter returns at
// once without a turn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace haoduan {

class MessageTurns {
 public:
  // A turn held by its caller until it goes out of scope.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : turns_(other.turns_) { other.turns_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();
    // False when the window was closed before this caller's turn came.
    explicit operator bool() const { return turns_ != nullptr; }

   private:
    friend class MessageTurns;
    explicit Turn(MessageTurns* turns) : turns_(turns) {}
    MessageTurns* turns_;
  };

  // Waits until every message asked for earlier has been closed.
  Turn wait();
  // A message is up now (a turn is held).
  bool showing() const;
  // Callers waiting for their turn, the one showing not counted.
  int waiting() const;
  // The window is gone: waiters and later callers return without a turn.
  void close();

 private:
  void giveBack();

  mutable std::mutex mutex_;
  std::condition_variable next_;
  std::uint64_t issued_ = 0;   // tickets handed out
  std::uint64_t serving_ = 0;  // the ticket whose message may be up
  bool held_ = false;
  bool closed_ = false;
};

}  // namespace haoduan
