// The number-file engine: every member of a segment list expanded into its
// 10000 numbers and appended to a file or any other sink, with a report of
// what reached it; and the job behind 按钮2 "生成" (runGeneration), an adapter
// that reads the window through the Controls seam and runs the engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/controls.h"
#include "app/shared_state.h"
#include "numbers/number_block_writer.h"
#include "numbers/output_sink.h"

namespace haoduan {

// Members written between two reports of progress (and two flushes).
inline constexpr int kMembersPerStep = 100;

// What a generation did.
struct GenerationReport {
  Text fileName;           // GBK; empty for a sink the caller named
  int64_t members = 0;     // members of the list
  int64_t written = 0;     // blocks wholly in the file
  uint64_t bytes = 0;      // bytes that reached the file and stayed there
  bool failed = false;     // the file could not be created, written or closed
  bool cancelled = false;  // stopped on request at a block boundary
  int error = 0;           // errno-style reason of a failure
  Text message;            // what the job shows: "写出完毕！" or why it stopped
};

// Told on the writing thread as the engine goes.
class GenerationObserver {
 public:
  virtual ~GenerationObserver() = default;
  // Once, after the file was opened (or failed to open), before any block.
  virtual void started(int64_t /*members*/) {}
  // Every kMembersPerStep members, once those blocks are in the file.
  virtual void stepWritten(int64_t /*blocksDone*/) {}
};

// Appends one block per member to fileName (GBK): creates it when missing,
// never truncates it. A failed write leaves only whole blocks when the file
// can be cut back. `cancel`, checked between blocks, stops the run with the
// blocks written so far and nothing partial.
GenerationReport writeNumberFile(const Text& fileName, const SegmentList& list,
                                 GenerationObserver& observer,
                                 const std::atomic<bool>* cancel = nullptr);

// The same blocks into a sink the caller opened (standard output).
GenerationReport writeNumbers(OutputSink& sink, const SegmentList& list,
                              GenerationObserver& observer,
                              const std::atomic<bool>* cancel = nullptr);

// Splits 编辑框2 into a new SegmentList, settles the file name from 编辑框1,
// 组合框1 and 组合框3, appends the blocks and shows one message. Runs on its
// own job thread; the caller has set state.generationBusy (see
// SharedState::tryBeginGeneration) and the job clears it on every way out.
GenerationReport runGeneration(Controls& controls, SharedState& state);

}  // namespace haoduan
