// The generation job behind 按钮2 "生成": expands every segment of 编辑框2 into
// its 10000 numbers and appends them to <folder><province>_<city>.txt.
//
// Runs on its own job thread; the caller has set state.generationBusy (see
// SharedState::tryBeginGeneration) and the job clears it on every way out.
#pragma once

#include <cstdint>

#include "app/controls.h"
#include "app/shared_state.h"

namespace haoduan {

// What a generation job did, for callers other than the window (the command line).
struct GenerationReport {
  Text fileName;        // GBK, as built from the controls
  int64_t members = 0;  // members of the list it wrote
  int64_t written = 0;  // blocks wholly in the file
  bool failed = false;  // the file could not be created, written or closed
  Text message;         // what the job shows: "写出完毕！" or why it stopped
};

// Splits 编辑框2 into a new SegmentList, settles the file name from 编辑框1,
// 组合框1 and 组合框3, appends the blocks and shows one message.
GenerationReport runGeneration(Controls& controls, SharedState& state);

// The job's writing half for a file named by the caller: creates fileName
// (GBK) when missing, never truncates it, appends one block per member of
// list and moves 进度条1 as the job does. Shows nothing; report.message holds
// what the job would show.
GenerationReport appendNumberFile(Controls& controls, const Text& fileName,
                                  const SegmentList& list);

}  // namespace haoduan
