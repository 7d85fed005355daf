// The harvest engine against a hostile site: slow, failing, busy, blocking or
// changed pages, each with what the user must be told.
#include "harvest/harvest_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/hostile_server.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using namespace test;

const char kCityPage[] =
    "<li><a href=\"/haoduan/130/hz.htm\">130</a></li>\n"
    "<li><a href=\"/haoduan/139/hz.htm\">139</a></li>\n";
const char kPrefix130[] =
    "<a href=\"/haoduan/hz/1300571.htm\">1</a><a href=\"/haoduan/hz/1300572.htm\">2</a>\n";
const char kPrefix139[] = "<a href=\"/haoduan/hz/1390571.htm\">1</a>\n";

const RegionCity kHangzhou{"zj", "hz-name", "hz"};

// Records what the observer is told.
struct Recorder : HarvestObserver {
  std::vector<Text> cities;
  void cityFinished(size_t, const CityReport&, Text&& segments) override {
    cities.push_back(std::move(segments));
  }
};

HarvestOptions quick(const HostileServer& site) {
  HarvestOptions o;
  o.siteRoot = Text(site.url("/"));
  o.retryPauseMs = 10;
  o.maxRetryAfterMs = 200;
  o.limits.connectTimeoutMs = 1000;
  o.limits.stallTimeoutMs = 3000;
  o.limits.totalTimeoutMs = 1000;
  return o;
}

std::string reasons(const CityReport& r) {
  return gbkToUtf8(describeFailures(r.failures));
}

// (The site root ends in a slash and links begin with one: prefix pages are
// asked for as "//haoduan/...", as on the real site.)

// One prefix page misbehaving in each way: what the harvest keeps, what it
// calls the failure, and how often it asked.
TEST(HarvestEngine, EachKindOfBadPrefixPage) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    const char* segments;  // of the whole city
    const char* failures;  // grouped reasons, empty for none
    int requests;          // to the bad page
    int retries;
  } cases[] = {
      {"drip past the deadline",
       {hostile::drip(hostile::ok(kPrefix139), 2)},
       "1300571 1300572 ",
       "1 个页面超时",
       2,
       1},
      {"503 once, then fine",
       hostile::failFirst(1, hostile::status(503, "busy"), hostile::ok(kPrefix139)),
       "1300571 1300572 1390571 ", "", 2, 1},
      {"503 twice", {hostile::status(503, "busy")}, "1300571 1300572 ", "1 个页面 HTTP 503", 2, 1},
      {"429 with Retry-After, then fine",
       hostile::failFirst(1, hostile::retryAfter(429, "1"), hostile::ok(kPrefix139)),
       "1300571 1300572 1390571 ", "", 2, 1},
      {"404 is not asked again",
       {hostile::status(404, kPrefix139)},
       "1300571 1300572 1390571 ",
       "1 个页面 HTTP 404",
       1,
       0},
      // libcurl itself asks once more when a reused connection closes at once.
      {"hang-up twice", {hostile::hangUp()}, "1300571 1300572 ", "1 个页面无响应", 3, 1},
      {"cut short",
       {hostile::cutShort("<a href", 5000)},
       "1300571 1300572 ",
       "1 个页面响应格式错误",
       2,
       1},
      {"a line too complex to read whole",
       {hostile::hugeLine(4 << 20, "/haoduan/139/", kPrefix139, "\n/haoduan/hz/1390572.htm\n")},
       "1300571 1300572 1390571 ",
       "1 个页面过于复杂",
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer site;
    site.on("/haoduan/hz/", hostile::ok(kCityPage));
    site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
    site.on("//haoduan/139/hz.htm", c.replies);
    HarvestObserver quiet;
    CityReport report;
    const Text got = harvestCitySegments(kHangzhou, quick(site), quiet, report);
    EXPECT_EQ(got, c.segments);
    EXPECT_EQ(reasons(report), c.failures);
    EXPECT_EQ(site.requestsTo("//haoduan/139/hz.htm"), c.requests);
    EXPECT_EQ(report.retries, c.retries);
    EXPECT_FALSE(report.cityPageFailed);
  }
}

// Only seven-digit mobile segments (13x to 19x) come from segment links: a
// link of 100,000 digits would otherwise become one huge "segment". The rest
// are counted as bad links.
TEST(HarvestEngine, OnlySevenDigitMobileSegmentsAreTaken) {
  const std::string longDigits = "1" + std::string(100000, '3');
  std::string page;
  for (const std::string& n :
       {std::string("1300571"), std::string("13005711234"), longDigits, std::string("1234567"),
        std::string("2000000"), std::string("130057"), std::string("1990000"),
        std::string("0130057")}) {
    page += "<a href=\"/haoduan/hz/" + n + ".htm\">x</a>\n";
  }
  HostileServer site;
  site.on("/haoduan/hz/", hostile::ok("<a href=\"/haoduan/130/hz.htm\">130</a>"));
  site.on("//haoduan/130/hz.htm", hostile::ok(page));
  HarvestObserver quiet;
  CityReport report;
  EXPECT_EQ(harvestCitySegments(kHangzhou, quick(site), quiet, report), "1300571 1990000 ");
  EXPECT_EQ(report.segments, 2);
  EXPECT_EQ(report.badLinks, 6);
}

// The 170/171 rule looks at the link only: a root that holds "170" (a mirror
// on port 41700) still gets its prefix pages read.
TEST(HarvestEngine, VirtualOperatorRuleIgnoresTheSiteRoot) {
  HostileServer site;
  site.on("/m41700/haoduan/hz/", hostile::ok("<a href=\"/haoduan/130/hz.htm\">130</a>\n"
                                             "<a href=\"/haoduan/170/hz.htm\">170</a>\n"
                                             "<a href=\"/haoduan/171/hz.htm\">171</a>\n"));
  site.on("/m41700//haoduan/130/hz.htm", hostile::ok(kPrefix130));
  site.on("/m41700//haoduan/170/hz.htm", hostile::ok(kPrefix139));
  HarvestOptions o = quick(site);
  o.siteRoot = Text(site.url("/m41700/"));
  HarvestObserver quiet;
  CityReport report;
  EXPECT_EQ(harvestCitySegments(kHangzhou, o, quiet, report), "1300571 1300572 ");
  EXPECT_EQ(site.requestsTo("/m41700//haoduan/170/hz.htm"), 0);
}

TEST(HarvestEngine, RetryAfterIsHonouredUpToItsCap) {
  HostileServer site;
  site.on("/haoduan/hz/",
          hostile::failFirst(1, hostile::retryAfter(503, "3600"), hostile::ok(kCityPage)));
  site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
  site.on("//haoduan/139/hz.htm", hostile::ok(kPrefix139));
  HarvestOptions o = quick(site);
  o.maxRetryAfterMs = 300;
  HarvestObserver quiet;
  CityReport report;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(harvestCitySegments(kHangzhou, o, quiet, report), "1300571 1300572 1390571 ");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_TRUE(report.failures.empty());
}

// A city the site gives no segment at all takes the offline segments; a city
// with segments keeps the site's, even with a failed page.
TEST(HarvestEngine, FallbackForEveryCityTheSiteGivesNothing) {
  struct Case {
    const char* name;
    std::vector<Reply> cityPage;
    SegmentSource source;
    const char* failures;
  } cases[] = {
      {"block page 403",
       {hostile::status(403, "<h1>Access denied</h1>")},
       SegmentSource::offline,
       "1 个页面 HTTP 403"},
      {"503 twice", {hostile::status(503, "")}, SegmentSource::offline, "1 个页面 HTTP 503"},
      {"changed layout: no prefix links",
       {hostile::ok("<div>new site</div>")},
       SegmentSource::offline,
       ""},
      {"no answer", {hostile::hangUp()}, SegmentSource::offline, "1 个页面无响应"},
      {"the site's own segments", {hostile::ok(kCityPage)}, SegmentSource::site, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileServer site;
    site.on("/haoduan/hz/", c.cityPage);
    site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
    site.on("//haoduan/139/hz.htm", hostile::ok(kPrefix139));
    OfflineSource offline{
        [](const Text&, const Text&) { return Text("1880571 "); }, "test", {}, {}};
    HarvestOptions o = quick(site);
    o.mode = HarvestOptions::Mode::siteWithFallback;
    o.fallback = &offline;
    Recorder recorder;
    HarvestResult r = harvestCities({kHangzhou}, o, recorder);
    ASSERT_EQ(r.cities.size(), 1u);
    EXPECT_EQ(r.cities[0].source, c.source);
    EXPECT_EQ(reasons(r.cities[0]), c.failures);
    EXPECT_EQ(recorder.cities.at(0), c.source == SegmentSource::offline
                                         ? Text("1880571 ")
                                         : Text("1300571 1300572 1390571 "));
    // Pages the offline data made up for are not reported as missing.
    EXPECT_TRUE(summarize(r).uncovered.empty());
  }
}

// Merge: each city's site segments in the site's order, then the offline
// segments the site did not list; a city the site gives nothing counts as
// made up for by the offline data, so its failed pages are not missing.
TEST(HarvestEngine, MergeAddsTheOfflineSegmentsTheSiteDidNotList) {
  HostileServer site;
  site.on("/haoduan/hz/", hostile::ok(kCityPage));
  site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
  site.on("//haoduan/139/hz.htm", hostile::ok(kPrefix139));
  site.on("/haoduan/nb/", hostile::status(503, ""));
  site.on("/haoduan/wz/", hostile::status(404, ""));
  OfflineSource offline{[](const Text&, const Text& city) {
                          return city == "hz-name" ? Text("1390571 1300570 1300572 1300573 ")
                                 : city == "nb"    ? Text("1880574 ")
                                                   : Text();
                        },
                        "test",
                        {},
                        {}};
  HarvestOptions o = quick(site);
  o.mode = HarvestOptions::Mode::merge;
  o.fallback = &offline;
  Recorder recorder;
  const HarvestResult r =
      harvestCities({kHangzhou, {"zj", "nb", "nb"}, {"zj", "wz", "wz"}}, o, recorder);
  ASSERT_EQ(r.cities.size(), 3u);
  EXPECT_EQ(recorder.cities[0], "1300571 1300572 1390571 1300570 1300573 ");
  EXPECT_EQ(r.cities[0].siteSegments, 3);
  EXPECT_EQ(r.cities[0].offlineSegments, 2);
  EXPECT_EQ(r.cities[0].source, SegmentSource::site);
  EXPECT_EQ(recorder.cities[1], "1880574 ");
  EXPECT_EQ(r.cities[1].source, SegmentSource::offline);
  EXPECT_EQ(recorder.cities[2], "");
  const HarvestSummary s = summarize(r);
  EXPECT_EQ(gbkToUtf8(describeFailures(s.uncovered)), "1 个页面 HTTP 404");
  EXPECT_EQ(s.offlineCities, TextList{"nb"});
  ASSERT_EQ(s.emptyCities.size(), 1u);
  EXPECT_EQ(s.emptyCities[0].name, "wz");
}

// A whole province: where the offline source takes part, the cities it has
// under the heading that the directory lacks come last, from it alone and
// without a request; the site alone never gets them.
TEST(HarvestEngine, AWholeProvinceBringsTheOfflineCitiesTheDirectoryLacks) {
  HostileServer site;
  site.on("/haoduan/hz/", hostile::ok(kCityPage));
  site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
  site.on("//haoduan/139/hz.htm", hostile::ok(kPrefix139));
  Text askedProvince;
  OfflineSource offline{
      [](const Text&, const Text& city) { return city == "qz" ? Text("1350595 ") : Text(); },
      "test",
      [&](const Text& province) {
        askedProvince = province;
        return TextList{"qz", "none"};
      },
      {}};
  for (auto mode : {HarvestOptions::Mode::site, HarvestOptions::Mode::siteWithFallback,
                    HarvestOptions::Mode::merge, HarvestOptions::Mode::offlineOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const int before = site.requestCount();
    HarvestOptions o = quick(site);
    o.mode = mode;
    o.fallback = &offline;
    o.wholeProvince = "zj";
    Recorder recorder;
    const HarvestResult r = harvestCities({kHangzhou}, o, recorder);
    const bool siteOnly = mode == HarvestOptions::Mode::site;
    ASSERT_EQ(r.cities.size(), siteOnly ? 1u : 3u);
    if (siteOnly) continue;
    EXPECT_EQ(askedProvince, "zj");
    EXPECT_EQ(recorder.cities[1], "1350595 ");
    EXPECT_TRUE(r.cities[1].unlisted);
    EXPECT_EQ(r.cities[1].city.province, "zj");
    EXPECT_EQ(r.cities[1].pagesRead, 0);
    const HarvestSummary s = summarize(r);
    EXPECT_EQ(s.unlistedCities, TextList{"qz"});
    // (With the offline data alone, Hangzhou has nothing either.)
    ASSERT_EQ(s.emptyCities.size(), mode == HarvestOptions::Mode::offlineOnly ? 2u : 1u);
    EXPECT_EQ(s.emptyCities.back().name, "none");
    // Only Hangzhou's pages were asked for.
    EXPECT_EQ(site.requestCount() - before, mode == HarvestOptions::Mode::offlineOnly ? 0 : 3);
  }
}

// The summary sorts the cities: made up for by the offline data (with why
// the site gave nothing), given nothing, blank on the site; bad links of
// every city add up.
TEST(HarvestEngine, SummarySaysWhatEachCityGot) {
  const auto city = [](const char* name, SegmentSource source, int site, int offline,
                       std::vector<PageFailure> failures) {
    CityReport c;
    c.city = {"p", Text(name), Text(name)};
    c.source = source;
    c.siteSegments = site;
    c.offlineSegments = offline;
    c.segments = site + offline;
    c.failures = std::move(failures);
    c.badLinks = 1;
    c.cityPage = "page";
    return c;
  };
  const PageFailure timeout{"u", 0, gbk("超时")};
  const PageFailure notFound{"u", 404, "HTTP 404"};
  HarvestResult r;
  r.cities = {city("ok", SegmentSource::site, 3, 0, {timeout}),
              city("replaced", SegmentSource::offline, 0, 2, {notFound}),
              city("neither", SegmentSource::offline, 0, 0, {timeout}),
              city("blank", SegmentSource::site, 0, 0, {})};
  r.cancelled = true;
  const HarvestSummary s = summarize(r);
  EXPECT_EQ(gbkToUtf8(describeFailures(s.uncovered)), "2 个页面超时");
  EXPECT_EQ(s.offlineCities, TextList{"replaced"});
  EXPECT_EQ(gbkToUtf8(describeFailures(s.offlineCityFailures)), "1 个页面 HTTP 404");
  ASSERT_EQ(s.emptyCities.size(), 1u);
  EXPECT_EQ(s.emptyCities[0].name, "neither");
  ASSERT_EQ(s.blankCities.size(), 1u);
  EXPECT_EQ(s.blankCities[0].name, "blank");
  EXPECT_EQ(s.blankCities[0].cityPage, "page");
  EXPECT_EQ(s.badLinks, 4);
  EXPECT_TRUE(s.interrupted);
}

TEST(HarvestEngine, FailuresAreGroupedByReasonInOrderOfAppearance) {
  auto f = [](const char* reason) { return PageFailure{"u", 0, gbk(reason)}; };
  EXPECT_EQ(gbkToUtf8(describeFailures({f("超时"), f("HTTP 503"), f("超时"), f("超时")})),
            "3 个页面超时，1 个页面 HTTP 503");
  EXPECT_EQ(describeFailures({}), "");
}

TEST(HarvestEngine, CancelStopsAfterTheCurrentPage) {
  HostileServer site;
  site.on("/haoduan/hz/", hostile::ok(kCityPage));
  site.on("//haoduan/130/hz.htm", hostile::ok(kPrefix130));
  site.on("//haoduan/139/hz.htm", hostile::ok(kPrefix139));
  std::atomic<bool> cancel{false};
  HarvestOptions o = quick(site);
  o.cancel = &cancel;
  // Cancelled while the first prefix page is read.
  struct StopAfterFirst : Recorder {
    std::atomic<bool>* flag;
    void prefixPageRead(int) override { *flag = true; }
  } observer;
  observer.flag = &cancel;
  HarvestResult r = harvestCities({kHangzhou, {"zj", "other", "nb"}}, o, observer);
  EXPECT_TRUE(r.cancelled);
  ASSERT_EQ(r.cities.size(), 1u);
  EXPECT_TRUE(r.cities[0].interrupted);
  EXPECT_EQ(observer.cities.at(0), "1300571 1300572 ");
  EXPECT_EQ(site.requestsTo("//haoduan/139/hz.htm"), 0);
  EXPECT_EQ(site.requestsTo("/haoduan/nb/"), 0);
}

}  // namespace
}  // namespace haoduan
