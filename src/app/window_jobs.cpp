#include "app/window_jobs.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/data_update_job.h"
#include "app/generation_job.h"
#include "app/harvest_job.h"

namespace haoduan {

bool WindowJobs::startJob(std::function<void()> job) {
  std::shared_ptr<std::atomic<int>> running = running_;
  ++*running;
  try {
    std::thread([job = std::move(job), running] {
      job();
      --*running;
    }).detach();
    return true;
  } catch (const std::system_error&) {
    --*running;
    return false;
  }
}

bool WindowJobs::startHarvest(std::shared_ptr<Controls> controls) {
  const Text siteRoot = siteRoot_;
  const OfflineSource* offline = &offlineSourceInUse();
  SharedState* state = &state_;
  return startJob(
      [controls, state, siteRoot, offline] { runHarvest(*controls, *state, siteRoot, offline); });
}

bool WindowJobs::startDataUpdate(std::shared_ptr<Controls> controls, const std::string& urlUtf8) {
  if (updating_->exchange(true)) return false;
  *stopUpdate_ = false;
  std::shared_ptr<std::atomic<bool>> updating = updating_;
  std::shared_ptr<std::atomic<bool>> stop = stopUpdate_;
  if (startJob([controls, urlUtf8, updating, stop] {
        runDataUpdate(*controls, urlUtf8, *stop);
        *updating = false;
      })) {
    return true;
  }
  *updating = false;
  return false;
}

bool WindowJobs::startGeneration(std::shared_ptr<Controls> controls) {
  if (!state_.tryBeginGeneration()) return false;
  // A stop asked of the run before this one is not this run's.
  state_.stopWriting = false;
  SharedState* state = &state_;
  if (startJob([controls, state] { runGeneration(*controls, *state); })) return true;
  state_.generationBusy = false;  // so the next click can try again
  return false;
}

void endWindowProgram(SharedState& state, std::chrono::milliseconds limit) {
  state.stopGenerationForExit(limit);
  std::_Exit(0);
}

}  // namespace haoduan
