#include "app/window_jobs.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/data_update_job.h"
#include "app/generation_job.h"
#include "app/harvest_job.h"

namespace haoduan {

bool WindowJobs::startHarvest(std::shared_ptr<Controls> controls) {
  const Text siteRoot = siteRoot_;
  const OfflineSource* offline = &offlineSourceInUse();
  SharedState* state = &state_;
  std::shared_ptr<std::atomic<int>> running = running_;
  ++*running;
  try {
    std::thread([controls, state, siteRoot, offline, running] {
      runHarvest(*controls, *state, siteRoot, offline);
      --*running;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    --*running;
    return false;
  }
}

bool WindowJobs::startDataUpdate(std::shared_ptr<Controls> controls, const std::string& urlUtf8) {
  if (updating_->exchange(true)) return false;
  *stopUpdate_ = false;
  std::shared_ptr<std::atomic<int>> running = running_;
  std::shared_ptr<std::atomic<bool>> updating = updating_;
  std::shared_ptr<std::atomic<bool>> stop = stopUpdate_;
  ++*running;
  try {
    std::thread([controls, urlUtf8, running, updating, stop] {
      runDataUpdate(*controls, urlUtf8, *stop);
      *updating = false;
      --*running;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    --*running;
    *updating = false;
    return false;
  }
}

bool WindowJobs::startGeneration(std::shared_ptr<Controls> controls) {
  if (!state_.tryBeginGeneration()) return false;
  // A stop asked of the run before this one is not this run's.
  state_.stopWriting = false;
  SharedState* state = &state_;
  std::shared_ptr<std::atomic<int>> running = running_;
  ++*running;
  try {
    std::thread([controls, state, running] {
      runGeneration(*controls, *state);
      --*running;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    --*running;
    state_.generationBusy = false;  // so the next click can try again
    return false;
  }
}

void endWindowProgram(SharedState& state, std::chrono::milliseconds limit) {
  state.stopGenerationForExit(limit);
  std::_Exit(0);
}

}  // namespace haoduan
