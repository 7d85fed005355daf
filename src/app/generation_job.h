// The job behind 按钮2 "生成": an adapter that reads the window through the
// Controls seam and runs the number-file engine.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"
#include "numbers/number_file.h"

namespace haoduan {

// Reads 编辑框2's segments, settles the file name from 编辑框1, 组合框1 and
// 组合框3, appends the blocks of exactly the segments it read and shows one
// message. Runs on its own job thread; the caller has set
// state.generationBusy (see SharedState::tryBeginGeneration) and the job
// clears it on every way out. state.stopWriting stops it at a block
// boundary; the message then says how far it got.
GenerationReport runGeneration(Controls& controls, SharedState& state);

}  // namespace haoduan
