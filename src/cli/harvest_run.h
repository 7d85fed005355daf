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
HarvestOutcome runCliHarvest(const Selection& s, Source source, const Text& siteRoot,
                             ProgressDisplay& progress, std::ostream& err,
                             const std::function<void(Text&&)>& onCity,
                             const std::atomic<bool>* cancel = nullptr);

// The root of the segment site: the program's own, or one the user named.
Text siteRootOf(std::string site);

}  // namespace haoduan::cli
