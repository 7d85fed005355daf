// Harvests one city of 40 prefix pages from a local server that delays every
// response by a fixed time, and prints the requests made, the connections
// opened and the harvest time as a ratio of the server's summed delay
// (median of several rounds).
// Requests stay one at a time (the real site is a third party's), so the
// best possible ratio is 1.0: anything above it is our own overhead.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "harvest/harvest_engine.h"
#include "support/loopback_server.h"
#include "web/fetch.h"

using namespace haoduan;

int main() {
  initWebAccess();
  constexpr int kPrefixPages = 40;
  constexpr int kDelayMs = 20;
  std::string cityPage;
  for (int i = 0; i < kPrefixPages; ++i) {
    // Prefixes 130..169: none of them holds 170 or 171.
    cityPage += "<li><a href=\"/haoduan/" + std::to_string(130 + i) + "/bench.htm\">x</a></li>\n";
  }
  std::string prefixPage;
  for (int j = 0; j < 100; ++j) {
    prefixPage +=
        "<li><a href=\"/haoduan/130/13" + std::to_string(10000 + j) + ".htm\">s</a></li>\n";
  }
  test::LoopbackServer server([&](const test::ReceivedRequest& r) {
    test::Reply reply =
        test::Reply::http(200, r.target == "/haoduan/bench/" ? cityPage : prefixPage);
    reply.delayMs = kDelayMs;
    return reply;
  });
  const std::string root = server.url("/");
  if (root.find("170") != std::string::npos || root.find("171") != std::string::npos) {
    std::printf("port holds 170/171; run again\n");
    return 1;
  }

  constexpr int kRounds = 5;
  HarvestOptions options;
  options.siteRoot = Text(root);
  HarvestObserver quiet;
  std::vector<double> ratios;
  for (int round = 1; round <= kRounds; ++round) {
    const int requestsBefore = server.requestCount();
    const int connectionsBefore = server.connectionCount();
    CityReport report;
    const double start = bench::now();
    Text segments = harvestCitySegments({Text(), Text(), "bench"}, options, quiet, report);
    const double seconds = bench::now() - start;
    const int requests = server.requestCount() - requestsBefore;
    const double delaySum = requests * kDelayMs / 1000.0;
    ratios.push_back(seconds / delaySum);
    std::printf(
        "  round %d: requests %d (best %d), connections %d, %zu segment bytes, %.3f s against "
        "%.3f s of server delay, ratio %.3f\n",
        round, requests, kPrefixPages + 1, server.connectionCount() - connectionsBefore,
        segments.size(), seconds, delaySum, seconds / delaySum);
  }
  std::printf("harvest time against the server's summed delay: median ratio %.3f (target <= 1.1)\n",
              bench::median(ratios));
  return 0;
}
