// The generation job behind 按钮2 "生成": expands every segment of 编辑框2 into
// its 10000 numbers and appends them to <folder><province>_<city>.txt.
//
// Runs on its own job thread; the caller has set state.generationBusy (see
// SharedState::tryBeginGeneration) and the job clears it on every way out.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"

namespace haoduan {

void runGeneration(Controls& controls, SharedState& state);

}  // namespace haoduan
