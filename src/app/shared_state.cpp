#include "app/shared_state.h"

#include <thread>

namespace haoduan {

bool SharedState::stopGenerationForExit(std::chrono::milliseconds limit) {
  stopWriting = true;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (generationBusy && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return !generationBusy;
}

}  // namespace haoduan
