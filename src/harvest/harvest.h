// Segment harvesting: one city (harvestCity) and the job behind 按钮1
// "获取号码段" (runHarvest). Both run on a harvest job thread; any number of
// harvest jobs may run at once.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"

namespace haoduan {

// The public segment site; the program always uses it. Tests pass a local root.
const Text& siteRootUrl();

// The segments of one city, each followed by one space, in page order.
Text harvestCity(Controls& controls, const Text& slug, const Text& siteRoot = siteRootUrl());

void runHarvest(Controls& controls, SharedState& state, const Text& siteRoot = siteRootUrl());

}  // namespace haoduan
