#include "harvest/harvest_engine.h"

#include "offline/offline_segments.h"
#include "regex/regex_matcher.h"
#include "text/encoding.h"
#include "web/page_text.h"

namespace haoduan {
namespace {

const Text& prefixLinkPattern() {
  static const Text pattern = "/haoduan/\\d+/.*?.htm";
  return pattern;
}

const Text& segmentLinkPattern() {
  static const Text pattern = "/haoduan/.*?/(\\d+).htm";
  return pattern;
}

bool cancelled(const HarvestOptions& options) {
  return options.cancel != nullptr && options.cancel->load();
}

// Fetches one page as text; a page without a response goes into the report.
Text fetchPageText(const Text& url, const HarvestOptions& options, CityReport& report,
                   bool* failed = nullptr) {
  FetchStatus status;
  Bytes body = fetchUrl(url, 0, Text(), std::nullopt, nullptr, nullptr, nullptr, false, nullptr,
                        Text(), &status, options.limits);
  ++report.pagesRead;
  if (!status.responded) {
    report.failures.push_back({url, status});
    if (failed) *failed = true;
  }
  return decodePageText(body);
}

}  // namespace

const Text& siteRootUrl() {
  static const Text root = "http://www.jihaoba.com/";
  return root;
}

const OfflineSource& builtInOfflineSource() {
  static const OfflineSource source{
      [](const Text& province, const Text& city) { return offlineSegments(province, city); },
      offlineDataVersion()};
  return source;
}

int HarvestResult::failedPages() const {
  int n = 0;
  for (const CityReport& c : cities) n += static_cast<int>(c.failures.size());
  return n;
}

int HarvestResult::offlineCities() const {
  int n = 0;
  for (const CityReport& c : cities) n += c.source == SegmentSource::offline ? 1 : 0;
  return n;
}

Text harvestCitySegments(const RegionCity& city, const HarvestOptions& options,
                         HarvestObserver& observer, CityReport& report) {
  RegexMatcher linkMatcher;
  RegexMatcher segmentMatcher;
  Text result;

  bool cityFailed = false;
  Text page = fetchPageText(joinTexts(options.siteRoot, "haoduan/", city.slug, "/"), options,
                            report, &cityFailed);
  if (cityFailed) report.cityPageFailed = true;
  linkMatcher.create(prefixLinkPattern(), page);
  const int n = linkMatcher.matchCount();
  observer.cityPageRead(n);

  for (int i = 1; i <= n && !cancelled(options); ++i) {
    Text url = joinTexts(options.siteRoot, linkMatcher.matchText(i));
    // The site lists 170/171 (virtual operators) pages that hold no city segments.
    if (findText(url, "170") != -1 || findText(url, "171") != -1) continue;
    page = fetchPageText(url, options, report);
    segmentMatcher.create(segmentLinkPattern(), page);
    const int m = segmentMatcher.matchCount();
    for (int j = 1; j <= m; ++j) {
      result += segmentMatcher.subMatchText(j, 1);
      result += ' ';
      ++report.segments;
    }
    observer.prefixPageRead(i);
  }
  return result;
}

HarvestResult harvestCities(const std::vector<RegionCity>& cities, const HarvestOptions& options,
                            HarvestObserver& observer) {
  using Mode = HarvestOptions::Mode;
  HarvestResult result;
  const bool hasFallback = options.fallback != nullptr && options.fallback->segments;
  for (size_t i = 0; i < cities.size(); ++i) {
    if (cancelled(options)) {
      result.cancelled = true;
      break;
    }
    CityReport report;
    report.city = cities[i];
    Text segments;
    if (options.mode == Mode::offlineOnly) {
      if (hasFallback) segments = options.fallback->segments(cities[i].province, cities[i].name);
      report.source = SegmentSource::offline;
    } else {
      segments = harvestCitySegments(cities[i], options, observer, report);
      if (options.mode == Mode::siteWithFallback && report.cityPageFailed && hasFallback) {
        segments = options.fallback->segments(cities[i].province, cities[i].name);
        report.source = SegmentSource::offline;
      }
    }
    if (report.source == SegmentSource::offline) {
      report.segments = static_cast<int>(splitText(segments, " ").size());
    }
    observer.cityFinished(i, report, std::move(segments));
    result.cities.push_back(std::move(report));
  }
  if (cancelled(options)) result.cancelled = true;
  return result;
}

}  // namespace haoduan
