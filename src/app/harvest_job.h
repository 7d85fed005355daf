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
  int members = 0;        // segments in 编辑框2 after the harvest
  int citiesAsked = 0;    // cities of the selection (the offline source's own not counted)
  bool stopped = false;   // the user stopped it (RunningHarvests::stopAll)
};

// Harvests the selected city of 组合框3, or every city after "全部," (the
// selection as it stands when the job starts), appends each city's segments
// to 编辑框2, reads the whole box as 生成 will and shows the count message
// (one message per job). The harvest is in state.harvests while it runs, so
// the user can stop it: the page in flight is dropped, what reached the box
// stays, and the message says so. With `offline`, a city the site gives no
// segment at all takes its segments from there, and "全部," also brings the
// cities it has under the province that the list lacks (after the list's own).
HarvestReport runHarvest(Controls& controls, SharedState& state,
                         const Text& siteRoot = siteRootUrl(),
                         const OfflineSource* offline = nullptr,
                         const HarvestOptions& base = HarvestOptions());

}  // namespace haoduan
