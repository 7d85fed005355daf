#include "region/region_lists.h"

namespace haoduan {

// Placeholder until the region directory lands.
void onMainWindowCreated(Controls&) {}
void onProvinceSelected(Controls&) {}

}  // namespace haoduan
