// The harvest as the command line runs it: the engine over the selected
// cities, the progress bar, and what went wrong said on standard error.
#pragma once

#include <functional>
#include <ostream>

#include "cli/progress.h"
#include "cli/selection.h"
#include "harvest/harvest_engine.h"
#include "numbers/segment_list.h"

namespace haoduan::cli {

enum class Source { site, offline, automatic, merge };

// One city's segments as a command works on them, with where each came from.
struct CitySegments {
  RegionCity city;  // GBK, as the directory holds it
  SegmentList segments;
  std::vector<SegmentSource> sources;  // one per segment
};

struct HarvestOutcome {
  bool incomplete = false;   // some page got no answer that the offline data did not make up for
  bool interrupted = false;  // stopped by `cancel` before the last city was done
};

// Harvests the selection; each city's segments go to onCity as soon as the
// city is done, in order. `options` carries the limits, pauses and cancel
// flag (which drops the page in flight and ends the harvest); its mode, fallback
// and whole province are set here from `source` and the selection. Under
// Source::merge it says how many segments of each city came from each
// source (unless quiet). What the harvest could not get is said on `err`.
HarvestOutcome runCliHarvest(const Selection& s, Source source, HarvestOptions options,
                             ProgressDisplay& progress, std::ostream& err, bool quiet,
                             const std::function<void(CitySegments&&)>& onCity);

// The harvest options the user's job options and the surroundings ask for.
struct JobOptions;
struct CommandIo;
HarvestOptions harvestOptionsOf(const JobOptions& o, const CommandIo& io);

}  // namespace haoduan::cli
