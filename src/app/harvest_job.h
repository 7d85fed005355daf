// The harvest as the window drives it: one city (harvestCity) and the job
// behind 按钮1 "获取号码段" (runHarvest), adapters over the harvest engine
// that read and write the window through the Controls seam. Both run on a
// harvest job thread; any number of harvest jobs may run at once.
#pragma once

#include "app/controls.h"
#include "app/shared_state.h"
#include "harvest/harvest_engine.h"

namespace haoduan {

// What a harvest could not fetch, so the job can tell the user the list may be
// incomplete instead of reporting a short list as the whole truth.
struct HarvestTally {
  int failedPages = 0;          // pages without a usable answer (see PageFailure)
  bool cityPageFailed = false;  // the city page itself got no response
};

// The segments of one city, each followed by one space, in page order.
// Drives 进度条2: maximum = number of prefix links, position = index of the
// last page read.
// `base` gives the limits and pauses (tests shorten them); its site root,
// mode and fallback are set from the other arguments.
Text harvestCity(Controls& controls, const Text& slug, const Text& siteRoot = siteRootUrl(),
                 HarvestTally* tally = nullptr, const HarvestOptions& base = HarvestOptions());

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
// segment at all takes its segments from there.
HarvestReport runHarvest(Controls& controls, SharedState& state,
                         const Text& siteRoot = siteRootUrl(),
                         const OfflineSource* offline = nullptr,
                         const HarvestOptions& base = HarvestOptions());

}  // namespace haoduan
