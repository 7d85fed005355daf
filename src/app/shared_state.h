// What the window's jobs share: the generation guard, where files go by
// default, the stop requests and the turns of the jobs' messages.
//
// No segment list is shared: 编辑框2 is the record of the segments, and a
// generation writes exactly the list it read from the box itself, so
// nothing another job does meanwhile can change what it writes.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "app/message_turns.h"
#include "app/running_harvests.h"
#include "text/text.h"

namespace haoduan {

struct SharedState {
  // Set on the window thread when a generation job starts; the job clears it.
  std::atomic<bool> generationBusy{false};
  // Where a generation writes when 编辑框1 is empty; empty means the program's
  // own folder. GBK, without a trailing separator (as getRunDirectory gives
  // its folder). Set once on the window thread before any job starts; jobs
  // only read it.
  Text defaultFolder;

  // Set when the program ends, or when the user stops the generation: a
  // running generation stops at the next block boundary and cuts off a
  // block it had half written. Cleared as a generation starts.
  std::atomic<bool> stopWriting{false};

  // The free bytes of the disk that holds a folder (UTF-8), or -1 when
  // unknown; tests put in a disk of their own size.
  std::function<long long(const std::string& folderUtf8)> freeSpace;

  // The harvests running now: their stop flags and the pages they wait for.
  RunningHarvests harvests;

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
