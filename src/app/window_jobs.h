// Starting the window's jobs and ending the window program: what both windows
// do the same way.
//
// Each job runs on a detached thread of its own. Any number of harvests may
// run at once; a generation starts only while no other runs (the busy guard
// in SharedState), and a click that starts nothing does nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "app/controls.h"
#include "app/shared_state.h"
#include "harvest/harvest_engine.h"
#include "text/text.h"

namespace haoduan {

class WindowJobs {
 public:
  explicit WindowJobs(SharedState& state) : state_(state) {}

  // 按钮1 "获取号码段": one more harvest job over `controls`, which the job
  // keeps alive until it ends. False when no thread could be started.
  bool startHarvest(std::shared_ptr<Controls> controls, const Text& siteRoot,
                    const OfflineSource* offline);
  // 按钮2 "生成": a generation job, unless one is running. False when none started.
  bool startGeneration(std::shared_ptr<Controls> controls);

  // Jobs started here that have not ended yet.
  int running() const { return *running_; }

 private:
  SharedState& state_;
  // Shared with the job threads, which may outlive this object at exit.
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

// The end of the window program, once its event loop has ended and jobs no
// longer wait on the window: a generation still writing stops at the next
// block boundary, so its file keeps whole blocks (milliseconds; a stuck disk
// gets `limit`), the segment list is let go, and the process ends at once (no
// destructor may run while job threads still hold the controls or the state).
[[noreturn]] void endWindowProgram(SharedState& state,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3));

}  // namespace haoduan
