// Starting the window's jobs and ending the window program: what both windows
// do the same way.
//
// Each job runs on a detached thread of its own. Any number of harvests may
// run at once, also beside a generation or a data update; a generation
// starts only while no other generation runs (the busy guard in
// SharedState), a data update only while no other update runs, and a click
// that starts nothing does nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/shared_state.h"
#include "harvest/harvest_engine.h"
#include "text/text.h"

namespace haoduan {

class WindowJobs {
 public:
  explicit WindowJobs(SharedState& state) : state_(state) {}

  // 按钮1 "获取号码段": one more harvest job over `controls`, which the job
  // keeps alive until it ends, from the segment site with the segment data
  // in use standing in where the site gives nothing. False when no thread
  // could be started.
  bool startHarvest(std::shared_ptr<Controls> controls);
  // The segment site the harvests read (the public one unless a test sets
  // a local one). Window thread.
  void setSiteRoot(const Text& root) { siteRoot_ = root; }
  // 按钮2 "生成": a generation job, unless one is running. False when none started.
  bool startGeneration(std::shared_ptr<Controls> controls);

  // The menu's 停止获取号码段: every harvest running now drops the page in
  // flight and ends, keeping what reached 编辑框2.
  void stopHarvests() { state_.harvests.stopAll(); }
  // The menu's 停止生成: the running generation ends at its next block
  // boundary and says how far it got.
  void stopGeneration() {
    if (state_.generationBusy) state_.stopWriting = true;
  }
  // 号段数据… → 从网上更新…: the data at urlUtf8 fetched and imported on a
  // job of its own (data_update_job.h), unless an update runs already. False
  // when none started.
  bool startDataUpdate(std::shared_ptr<Controls> controls, const std::string& urlUtf8);
  // The menu's 停止更新号段数据: the download is dropped, nothing changes.
  void stopDataUpdate() { *stopUpdate_ = true; }
  bool dataUpdateRunning() const { return *updating_; }

  bool harvestRunning() const { return state_.harvests.count() > 0; }
  bool generationRunning() const { return state_.generationBusy; }

  // Jobs started here that have not ended yet.
  int running() const { return *running_; }
  // The one "a job is running" rule of the window: a harvest or a
  // generation whose routine has not returned, or a generation still
  // holding the guard. The menu's filters and the data changes wait for it.
  bool anyRunning() const { return state_.generationBusy || running() > 0; }

 private:
  // Runs job on a detached thread of its own, counted in running(); false
  // when no thread could be started.
  bool startJob(std::function<void()> job);

  SharedState& state_;
  Text siteRoot_ = siteRootUrl();
  // Shared with the job threads, which may outlive this object at exit.
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> updating_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> stopUpdate_ = std::make_shared<std::atomic<bool>>(false);
};

// The end of the window program, once its event loop has ended and jobs no
// longer wait on the window: a generation still writing stops at the next
// block boundary, so its file keeps whole blocks (milliseconds; a stuck disk
// gets `limit`), the segment list is let go, and the process ends at once (no
// destructor may run while job threads still hold the controls or the state).
[[noreturn]] void endWindowProgram(SharedState& state,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3));

}  // namespace haoduan
