// The harvest engine: the segments of a list of cities from the segment site
// (city page -> prefix pages -> segment links), with an optional stand-in
// source for cities the site gives nothing for.
//
// Plain inputs, a report per city, and an observer told as pages and cities
// go by; no window. Requests are made one at a time, in page order, on the
// calling thread. Any number of harvests may run at once on their own threads.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "region/region_directory.h"
#include "text/text.h"
#include "web/fetch.h"

namespace haoduan {

// The public segment site; the program always uses it. Tests pass a local root.
const Text& siteRootUrl();

// Segments of a city from a source that needs no network: (province heading,
// city name) -> space-terminated segments, or the empty text.
struct OfflineSource {
  std::function<Text(const Text& province, const Text& cityName)> segments;
  Text version;  // shown to the user when the source was used
};

// The offline data compiled into the program.
const OfflineSource& builtInOfflineSource();

enum class SegmentSource {
  site,     // the segment site's pages
  offline,  // the offline source stood in for the site
};

// One page that did not give a usable answer.
struct PageFailure {
  Text url;
  FetchStatus status;
};

struct CityReport {
  RegionCity city;
  int segments = 0;             // segments found (from whichever source)
  int pagesRead = 0;            // requests made, answered or not
  bool cityPageFailed = false;  // the city page itself got no response
  std::vector<PageFailure> failures;
  SegmentSource source = SegmentSource::site;
};

struct HarvestOptions {
  Text siteRoot = siteRootUrl();
  enum class Mode {
    site,              // the site only
    siteWithFallback,  // the site; `fallback` for a city whose city page got no response
    offlineOnly,       // `fallback` only, no network
  } mode = Mode::site;
  const OfflineSource* fallback = nullptr;
  FetchLimits limits;
  // Checked between pages; once set, the harvest stops after the current page.
  const std::atomic<bool>* cancel = nullptr;
};

// Told as the harvest goes; every call is on the harvesting thread.
class HarvestObserver {
 public:
  virtual ~HarvestObserver() = default;
  // The city page of a city was read: `links` prefix links on it (170/171 included).
  virtual void cityPageRead(int /*links*/) {}
  // Prefix link `index` (1-based among the links) was read; skipped links are not told.
  virtual void prefixPageRead(int /*index*/) {}
  // A city is done: its segments (each followed by one space) are handed over.
  virtual void cityFinished(size_t /*index*/, const CityReport& /*report*/, Text&& /*segments*/) {}
};

struct HarvestResult {
  std::vector<CityReport> cities;  // the cities finished, in order
  bool cancelled = false;
  int failedPages() const;
  int offlineCities() const;
};

// One city from the site: its segments, each followed by one space, in page order.
Text harvestCitySegments(const RegionCity& city, const HarvestOptions& options,
                         HarvestObserver& observer, CityReport& report);

// Every city in order, each with the fallback the options allow.
HarvestResult harvestCities(const std::vector<RegionCity>& cities, const HarvestOptions& options,
                            HarvestObserver& observer);

}  // namespace haoduan
