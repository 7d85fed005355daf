// The harvest as the window drives it: the job behind 按钮1 "获取号码段"
// (runHarvest), an adapter over the harvest engine that reads and writes the
// window through the Controls seam. It runs on a harvest job thread; any
// number of harvest jobs may run at once.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"
#include "harvest/harvest_engine.h"

namespace haoduan {

// What a harvest job did.
struct HarvestReport {
  int cities = 0;         // cities harvested
  int failedPages = 0;    // pages without a usable answer
  int offlineCities = 0;  // cities whose segments came from the offline source
  int members = 0;        // members of the new SegmentList
};

// Harvests the selected city of 组合框3, or every city after "全部," (the
// selection as it stands when the job starts), appends each city's segments
// to 编辑框2, rebuilds SegmentList from the whole box and shows the count
// message (one message per job). With `offline`, a city the site gives no
// segment at all takes its segments from there, and "全部," also brings the
// cities it has under the province that the list lacks (after the list's own).
HarvestReport runHarvest(Controls& controls, SharedState& state,
                         const Text& siteRoot = siteRootUrl(),
                         const OfflineSource* offline = nullptr,
                         const HarvestOptions& base = HarvestOptions());

}  // namespace haoduan
