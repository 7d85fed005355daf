// The job behind 按钮2 "生成": an adapter that reads the window through the
// Controls seam and runs the number-file engine.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"
#include "numbers/number_file.h"

namespace haoduan {

// Splits 编辑框2 into a new SegmentList, settles the file name from 编辑框1,
// 组合框1 and 组合框3, appends the blocks and shows one message. Runs on its
// own job thread; the caller has set state.generationBusy (see
// SharedState::tryBeginGeneration) and the job clears it on every way out.
GenerationReport runGeneration(Controls& controls, SharedState& state);

}  // namespace haoduan
