#include "harvest/harvest_engine.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "numbers/segment_facts.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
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

bool worthRetrying(const FetchResult& r) {
  return !r.responded || r.httpStatus >= 500 || r.httpStatus == 429;
}

// Waits ms, or less once the harvest is cancelled.
void pause(long ms, const HarvestOptions& options) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cancelled(options) && std::chrono::steady_clock::now() < end) {
    const auto left = end - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
  }
}

const Text& tooComplexReason() {
  static const Text reason = gbk("页面过于复杂");
  return reason;
}

// A few words on a page that gave no link, so that the user can tell a
// changed site from a block page or a damaged reply.
Text describePage(const FetchResult& r) {
  std::string s =
      "HTTP " + std::to_string(r.httpStatus) + "，" + std::to_string(r.body.size()) + " 字节";
  const Bytes& b = r.body;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.empty()) return utf8ToGbk(s + "，没有内容");
  if (b.size() >= 2 && byte(0) == 0x1F && byte(1) == 0x8B) {
    return utf8ToGbk(s + "，是没有解开的 gzip 压缩数据");
  }
  if (b.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    return utf8ToGbk(s + "，是 UTF-16 文本（只认 UTF-8）");
  }
  const size_t nul = b.find('\0');
  if (nul != Bytes::npos) {
    s += "，第 " + std::to_string(nul + 1) + " 个字节是 NUL（其后的内容不读）";
  }
  // The opening words with line breaks and controls as spaces, cut at a
  // whole character.
  const Text text = decodePageText(r.body);
  std::string start;
  for (size_t i = 0; i < text.size() && start.size() < 60;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && i + 1 < text.size()) {
      start.append(text, i, 2);
      i += 2;
    } else {
      start += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
      ++i;
    }
  }
  return joinTexts(utf8ToGbk(s + "，开头是“"), start,
                   utf8ToGbk(text.size() > start.size() ? "……”" : "”"));
}

// Fetches one page as text, once more after a pause when the failure may pass.
// A page that still fails goes into the report; `failed` says so. `note`,
// if given, receives a description of the page.
Text fetchPageText(const Text& url, const HarvestOptions& options, CityReport& report, bool* failed,
                   bool* responded, Text* note = nullptr) {
  FetchRequest request;
  request.url = url;
  request.limits = options.limits;
  // Ctrl+C need not wait for a slow page.
  request.abort = options.cancel;
  FetchResult result = fetch(request);
  ++report.pagesRead;
  if (worthRetrying(result) && !cancelled(options)) {
    long wait = options.retryPauseMs;
    if (result.retryAfterSeconds) {
      wait = std::min<long>(static_cast<long>(*result.retryAfterSeconds) * 1000,
                            options.maxRetryAfterMs);
    }
    pause(wait, options);
    if (!cancelled(options)) {
      result = fetch(request);
      ++report.retries;
    }
  }
  *responded = result.responded;
  *failed = pageFailed(result);
  // A page the user cut short is no fault of the site.
  if (result.failure == FetchFailure::cancelled) {
    report.interrupted = true;
    *failed = false;
    *responded = true;
    return Text();
  }
  if (*failed) {
    report.failures.push_back({url, result.httpStatus, fetchFailureReason(result)});
  }
  if (note != nullptr && result.responded) *note = describePage(result);
  // An error page's body is searched like any other.
  return decodePageText(result.body);
}

// A matcher run cut short by its limits read only part of the page (known
// once its matches were counted).
void noteTooComplex(const RegexMatcher& matcher, const Text& url, bool alreadyFailed,
                    CityReport& report) {
  if (matcher.limitHit() && !alreadyFailed) {
    report.failures.push_back({url, 0, tooComplexReason()});
  }
}

// The site's segments, then the offline ones the site did not list, in their
// order; *added counts those.
Text mergeOffline(Text site, const Text& offline, int* added) {
  const TextList listed = splitText(site, " ");
  const TextList more = splitText(offline, " ");
  std::unordered_set<std::string_view> seen(listed.begin(), listed.end());
  for (const Text& s : more) {
    if (!seen.insert(s).second) continue;
    site += s;
    site += ' ';
    ++*added;
  }
  return site;
}

}  // namespace

const Text& siteRootUrl() {
  static const Text root = "http://www.jihaoba.com/";
  return root;
}

const OfflineSource& offlineSourceInUse() {
  static const OfflineSource source{
      [](const Text& province, const Text& city) { return offlineSegments(province, city); },
      utf8ToGbk(segmentDataLabel()),
      [](const Text& province) { return offlineExtraCities(province); },
      [] { return utf8ToGbk(segmentDataLabel()); }};
  return source;
}

int HarvestResult::failedPages() const {
  int n = 0;
  for (const CityReport& c : cities) n += static_cast<int>(c.failures.size());
  return n;
}

HarvestSummary summarize(const HarvestResult& result) {
  HarvestSummary s;
  s.interrupted = result.cancelled;
  for (const CityReport& c : result.cities) {
    s.badLinks += c.badLinks;
    const bool madeUp = c.source == SegmentSource::offline && c.segments > 0;
    if (!madeUp) s.uncovered.insert(s.uncovered.end(), c.failures.begin(), c.failures.end());
    if (c.source == SegmentSource::offline) {
      if (!madeUp) {
        s.emptyCities.push_back(c.city);
      } else if (c.unlisted) {
        s.unlistedCities.push_back(c.city.name);
      } else {
        s.offlineCities.push_back(c.city.name);
        s.offlineCityFailures.insert(s.offlineCityFailures.end(), c.failures.begin(),
                                     c.failures.end());
      }
    } else if (c.siteSegments == 0 && c.failures.empty() && !c.interrupted) {
      s.blankCities.push_back({c.city.name, c.cityPage});
    }
  }
  return s;
}

Text uncoveredPagesSentence(const HarvestSummary& summary) {
  if (summary.uncovered.empty()) return Text();
  return joinTexts(gbk("有 "), numberToText(static_cast<double>(summary.uncovered.size())),
                   gbk(" 个页面未能获取（"), describeFailures(summary.uncovered),
                   gbk("），号码段列表可能不完整"));
}

Text badLinksSentence(const HarvestSummary& summary) {
  if (summary.badLinks <= 0) return Text();
  return joinTexts(gbk("有 "), numberToText(summary.badLinks),
                   gbk(" 个号码段链接不是 7 位的手机号码段（13x 到 19x），已略过"));
}

Text unlistedCitiesSentence(const HarvestSummary& summary, const Text& label) {
  if (summary.unlistedCities.empty()) return Text();
  static const Text comma = gbk("、");
  Text names;
  for (const Text& name : summary.unlistedCities) names += (names.empty() ? Text() : comma) + name;
  return joinTexts(names, gbk(" 不在城市列表中，号码段取自离线数据（"), label, gbk("）"));
}

Text describeFailures(const std::vector<PageFailure>& failures) {
  static const Text pages = gbk(" 个页面");
  static const Text page = gbk("页面");
  static const Text comma = gbk("，");
  std::vector<std::pair<Text, int>> groups;
  for (const PageFailure& f : failures) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == f.reason; });
    if (it == groups.end()) {
      groups.emplace_back(f.reason, 1);
    } else {
      ++it->second;
    }
  }
  Text out;
  for (const auto& [reason, count] : groups) {
    if (!out.empty()) out += comma;
    // "HTTP 503" reads better apart from the count's words, and "页面过于复杂"
    // without repeating 页面.
    const bool latin = !reason.empty() && static_cast<unsigned char>(reason[0]) < 0x80;
    std::string_view said = reason;
    if (said.rfind(page, 0) == 0) said.remove_prefix(page.size());
    out += joinTexts(numberToText(count), pages, latin ? " " : "", said);
  }
  return out;
}

Text harvestCitySegments(const RegionCity& city, const HarvestOptions& options,
                         HarvestObserver& observer, CityReport& report) {
  RegexMatcher linkMatcher;
  RegexMatcher segmentMatcher;
  Text result;

  bool failed = false, responded = false;
  const Text cityUrl = joinTexts(options.siteRoot, "haoduan/", city.slug, "/");
  observer.pageAsked(city, 0, 0);
  Text page = fetchPageText(cityUrl, options, report, &failed, &responded, &report.cityPage);
  if (!responded) report.cityPageFailed = true;
  linkMatcher.create(prefixLinkPattern(), page);
  const int n = linkMatcher.matchCount();
  noteTooComplex(linkMatcher, cityUrl, failed, report);
  report.prefixLinks = n;
  observer.cityPageRead(n);

  for (int i = 1; i <= n; ++i) {
    if (cancelled(options)) {
      report.interrupted = true;
      break;
    }
    const Text link = linkMatcher.matchText(i);
    // The site lists 170/171 (virtual operators) pages that hold no city
    // segments; the root itself (a mirror on port 41700) does not count.
    if (findText(link, "170") != -1 || findText(link, "171") != -1) continue;
    const Text url = joinTexts(options.siteRoot, link);
    observer.pageAsked(city, i, n);
    page = fetchPageText(url, options, report, &failed, &responded);
    segmentMatcher.create(segmentLinkPattern(), page);
    const int m = segmentMatcher.matchCount();
    noteTooComplex(segmentMatcher, url, failed, report);
    for (int j = 1; j <= m; ++j) {
      const Text segment = segmentMatcher.subMatchText(j, 1);
      if (!isMobileSegment(segment)) {
        ++report.badLinks;
        continue;
      }
      result += segment;
      result += ' ';
      ++report.segments;
    }
    observer.prefixPageRead(i);
  }
  report.siteSegments = report.segments;
  return result;
}

HarvestResult harvestCities(const std::vector<RegionCity>& cities, const HarvestOptions& options,
                            HarvestObserver& observer) {
  using Mode = HarvestOptions::Mode;
  HarvestResult result;
  const bool hasFallback =
      options.mode != Mode::site && options.fallback != nullptr && options.fallback->segments;
  const auto offlineOf = [&](const RegionCity& city) {
    return hasFallback ? options.fallback->segments(city.province, city.name) : Text();
  };
  std::vector<RegionCity> all = cities;
  if (hasFallback && !options.wholeProvince.empty() && options.fallback->extraCities) {
    for (const Text& name : options.fallback->extraCities(options.wholeProvince)) {
      all.push_back({options.wholeProvince, name, Text()});
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    if (cancelled(options)) {
      result.cancelled = true;
      break;
    }
    CityReport report;
    report.city = all[i];
    report.unlisted = i >= cities.size();
    Text segments;
    if (options.mode == Mode::offlineOnly || report.unlisted) {
      segments = offlineOf(all[i]);
      report.source = SegmentSource::offline;
    } else {
      segments = harvestCitySegments(all[i], options, observer, report);
      if (options.mode == Mode::merge && hasFallback) {
        segments = mergeOffline(std::move(segments), offlineOf(all[i]), &report.offlineSegments);
        // As with the fallback: a city the site gave nothing is the offline data's.
        if (report.siteSegments == 0 && !report.interrupted) report.source = SegmentSource::offline;
      } else if (options.mode == Mode::siteWithFallback && report.siteSegments == 0 &&
                 !report.interrupted && hasFallback) {
        // No segment at all from the site (no answer, an error page, a block
        // page or a changed layout without prefix links): the offline data
        // stands in. A city cut short by the user keeps what it got.
        segments = offlineOf(all[i]);
        report.source = SegmentSource::offline;
      }
    }
    if (report.source == SegmentSource::offline && report.siteSegments == 0) {
      report.offlineSegments = static_cast<int>(splitText(segments, " ").size());
    }
    report.segments = report.siteSegments + report.offlineSegments;
    observer.cityFinished(i, report, std::move(segments));
    result.cities.push_back(std::move(report));
  }
  if (cancelled(options)) result.cancelled = true;
  return result;
}

}  // namespace haoduan
