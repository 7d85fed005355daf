// State shared by the jobs: the segment list slot and the generation guard.
//
// SegmentList is never edited in place. A job builds a new list completely,
// then swaps it into the slot under the lock; a job that reads the list takes
// the current one and keeps it alive and unchanged until it is done with it.
// A replaced list is freed when its last holder lets go.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "app/message_turns.h"
#include "numbers/segment_list.h"
#include "text/text.h"

namespace haoduan {

class SegmentSlot {
 public:
  SegmentSlot();
  // The current list; the caller holds it for as long as it keeps the pointer.
  SegmentListPtr take() const;
  // Swaps in a list built completely beforehand.
  void replace(SegmentList list);
  // The list follows 编辑框2's new text (after a menu filter rewrote it),
  // read as 生成 reads it.
  void replaceFromBox(const Text& boxText);
  // Lets go of the current list (at exit); the slot then holds an empty list.
  void release();

 private:
  mutable std::mutex mutex_;
  SegmentListPtr list_;
};

struct SharedState {
  SegmentSlot segmentList;
  // Set on the window thread when a generation job starts; the job clears it.
  std::atomic<bool> generationBusy{false};
  // Where a generation writes when 编辑框1 is empty; empty means the program's
  // own folder. GBK, without a trailing separator (as getRunDirectory gives
  // its folder). Set once on the window thread before any job starts; jobs
  // only read it.
  Text defaultFolder;

  // Set when the program ends: a running generation stops at the next block
  // boundary and cuts off a block it had half written.
  std::atomic<bool> stopWriting{false};

  // The jobs' messages, shown one at a time in the order they came.
  MessageTurns messageTurns;

  // Tests and sets generationBusy in one step; true when the caller may start a job.
  bool tryBeginGeneration() {
    bool expected = false;
    return generationBusy.compare_exchange_strong(expected, true);
  }

  // At exit: asks a running generation to stop and waits for it, at most
  // `limit`, so the file keeps whole blocks. True when no job is left writing.
  bool stopGenerationForExit(std::chrono::milliseconds limit);
};

}  // namespace haoduan
