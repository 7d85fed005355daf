#include "numbers/generation.h"

namespace haoduan {

// Placeholder until the number writer lands.
void runGeneration(Controls&, SharedState& state) {
  state.generationBusy = false;
}

}  // namespace haoduan
