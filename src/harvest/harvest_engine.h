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

// The public segment site: the default root. The command line's --site and
// the tests give another.
const Text& siteRootUrl();

// Segments of a city from a source that needs no network: (province heading,
// city name) -> space-terminated segments, or the empty text.
struct OfflineSource {
  std::function<Text(const Text& province, const Text& cityName)> segments;
  Text label;  // names the data to the user (GBK), e.g. "2025 年 2 月的号段数据"
  // The cities (GBK) the source has under a province heading that the
  // directory lacks (泉州 ...); may be empty.
  std::function<TextList(const Text& province)> extraCities;
  // Where the data can change while the program runs (an import), its name
  // as it is now; else `label` stands.
  std::function<Text()> currentLabel;

  // The name to give the data in a message shown now.
  Text labelNow() const { return currentLabel ? currentLabel() : label; }
};

// The segment data in use (built in, or what the user imported), named as
// it is at the moment of asking.
const OfflineSource& offlineSourceInUse();

enum class SegmentSource {
  site,     // the segment site's pages
  offline,  // the offline source stood in for the site
};

// One page that did not give a usable answer: no response, an error status
// (400 and above), or a page too complex for the matcher to read whole.
struct PageFailure {
  Text url;
  long httpStatus = 0;  // 0 without a response
  Text reason;          // GBK, for the user: "超时", "HTTP 503", "页面过于复杂", ...
};

struct CityReport {
  RegionCity city;
  // Segments handed over: the first siteSegments from the site's pages, the
  // offlineSegments after them from the offline source.
  int segments = 0;
  int siteSegments = 0;
  int offlineSegments = 0;
  int pagesRead = 0;            // pages asked for, answered or not (a retry not counted)
  int retries = 0;              // pages asked for a second time
  bool cityPageFailed = false;  // the city page itself got no response
  int prefixLinks = 0;          // prefix links on the city page (170/171 included)
  // Segment links whose number is not a seven-digit mobile segment (13x to
  // 19x): left out, since a long one would turn into a huge block of numbers.
  int badLinks = 0;
  // What the city page was, for a city with no segment from the site (GBK):
  // "HTTP 200，1234 字节，开头是“...”".
  Text cityPage;
  std::vector<PageFailure> failures;
  // offline: the offline source stood in for a site that gave no segment.
  SegmentSource source = SegmentSource::site;
  bool interrupted = false;  // stopped by the cancel flag before its last page
  // A city of the offline source that the directory lacks: the site was not
  // asked (there is no page to ask), the source alone gave its segments.
  bool unlisted = false;
};

struct HarvestOptions {
  Text siteRoot = siteRootUrl();
  enum class Mode {
    site,              // the site only
    siteWithFallback,  // the site; `fallback` for a city the site gives no segment at all
    offlineOnly,       // `fallback` only, no network
    merge,             // the site's segments, then those of `fallback` the site did not list
  } mode = Mode::site;
  const OfflineSource* fallback = nullptr;
  // The province heading when the cities are the whole province (all its
  // cities, in directory order), else empty. Where `fallback` takes part, the
  // cities it has under the heading that the directory lacks come after the
  // directory's own, from it alone: the province's segments are never lost
  // to a gap in the directory.
  Text wholeProvince;
  FetchLimits limits;
  // A page that got no response, a 5xx or a 429 is asked for once more after
  // this pause, or after the server's Retry-After up to maxRetryAfterMs.
  long retryPauseMs = 2000;
  long maxRetryAfterMs = 30000;
  // Checked between pages and during a pause, and handed to fetch as its
  // abort flag: once set, the page in flight is dropped (within about a
  // second) and no other is asked for.
  const std::atomic<bool>* cancel = nullptr;
};

// Told as the harvest goes; every call is on the harvesting thread.
class HarvestObserver {
 public:
  virtual ~HarvestObserver() = default;
  // A page of `city` is asked for now (a retry too): 0 is the city page,
  // 1..pages a prefix page among the city page's links. For a sign of work
  // while a slow page is waited for.
  virtual void pageAsked(const RegionCity& /*city*/, int /*page*/, int /*pages*/) {}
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
};

// What a harvest tells the user, whichever front end words it.
struct HarvestSummary {
  // The failed pages whose loss nothing made up for (the list may be
  // incomplete): all but those of the cities the offline source gave
  // segments in the site's place.
  std::vector<PageFailure> uncovered;
  // Cities of the directory that took their segments from the offline
  // source, and the failed pages that made the site give them none (none: the
  // city page answered without segment links).
  TextList offlineCities;
  std::vector<PageFailure> offlineCityFailures;
  // Cities the directory lacks, given by the offline source (unlisted).
  TextList unlistedCities;
  // Cities the offline source was asked for and gave no segment either.
  std::vector<RegionCity> emptyCities;
  // Cities whose pages all answered without a segment link, nothing standing
  // in: a changed site or a block page.
  struct BlankCity {
    Text name;
    Text cityPage;  // CityReport::cityPage
  };
  std::vector<BlankCity> blankCities;
  int badLinks = 0;  // segment links left out (CityReport::badLinks), all cities
  bool interrupted = false;
};
HarvestSummary summarize(const HarvestResult& result);

// Failed pages grouped by reason, in order of first appearance (GBK):
// "3 个页面超时，1 个页面 HTTP 503".
Text describeFailures(const std::vector<PageFailure>& failures);

// The sentences of a summary that the window and the command line say alike
// (GBK, without closing punctuation; empty when there is nothing to say).
// "有 N 个页面未能获取（…），号码段列表可能不完整"
Text uncoveredPagesSentence(const HarvestSummary& summary);
// "有 N 个号码段链接不是 7 位的手机号码段（13x 到 19x），已略过"
Text badLinksSentence(const HarvestSummary& summary);
// "泉州、… 不在城市列表中，号码段取自离线数据（<label>）"
Text unlistedCitiesSentence(const HarvestSummary& summary, const Text& label);

// One city from the site: its segments, each followed by one space, in page order.
Text harvestCitySegments(const RegionCity& city, const HarvestOptions& options,
                         HarvestObserver& observer, CityReport& report);

// Every city in order, each with the fallback the options allow.
HarvestResult harvestCities(const std::vector<RegionCity>& cities, const HarvestOptions& options,
                            HarvestObserver& observer);

}  // namespace haoduan
