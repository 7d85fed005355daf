// The harvest as the command line runs it: the engine over the selected
// cities, the progress bar, and what went wrong said on standard error.
#pragma once

#include <functional>
#include <ostream>

#include "cli/progress.h"
#include "cli/selection.h"
#include "harvest/harvest_engine.h"

namespace haoduan::cli {

enum class Source { site, offline, automatic };
Source parseSource(const std::string& s);

struct HarvestOutcome {
  bool incomplete = false;   // some page got no answer that the offline data did not make up for
  bool interrupted = false;  // stopped by `cancel` before the last city was done
};

// Harvests the selection; each city's segments (each followed by one space)
// go to onCity as soon as the city is done, in order. `cancel` (may be null)
// stops the harvest after the current page.
// `options` carries the limits, pauses and cancel flag; its mode and
// fallback are set here from `source`.
HarvestOutcome runCliHarvest(const Selection& s, Source source, HarvestOptions options,
                             ProgressDisplay& progress, std::ostream& err,
                             const std::function<void(Text&&)>& onCity);

// The harvest options the user's job options and the surroundings ask for.
struct JobOptions;
struct CommandIo;
HarvestOptions harvestOptionsOf(const JobOptions& o, const CommandIo& io);

}  // namespace haoduan::cli
