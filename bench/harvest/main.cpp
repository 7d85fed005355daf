// Harvests one city of 40 prefix pages from a local server that delays every
// response by a fixed time, and prints the requests made, the connections
// opened and the harvest time as a ratio of the server's summed delay
// (median of several rounds).
// Requests stay one at a time (the real site is a third party's), so the
// best possible ratio is 1.0: anything above it is our own overhead. A smoke
// run harvests 10 prefix pages once.
//
// Usage: bench_harvest [--smoke]
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "harvest/harvest_engine.h"
#include "support/loopback_server.h"
#include "web/fetch.h"

using namespace haoduan;

int main(int argc, char** argv) {
  bench::readSmokeSwitch(argc, argv);
  initWebAccess();
  const int prefixPages = bench::sized(40, 10);
  constexpr int kDelayMs = 20;
  std::string cityPage;
  for (int i = 0; i < prefixPages; ++i) {
    // Prefixes 130..169: none of them holds 170 or 171.
    cityPage += "<li><a href=\"/haoduan/" + std::to_string(130 + i) + "/bench.htm\">x</a></li>\n";
  }
  std::string prefixPage;
  for (int j = 0; j < 100; ++j) {
    prefixPage +=
        "<li><a href=\"/haoduan/130/13" + std::to_string(10000 + j) + ".htm\">s</a></li>\n";
  }
  // A port that spells 170 or 171 would put those prefixes in every URL:
  // another port is taken instead.
  std::unique_ptr<test::LoopbackServer> owned;
  std::string root;
  for (int attempt = 0; attempt < 20; ++attempt) {
    owned = std::make_unique<test::LoopbackServer>([&](const test::ReceivedRequest& r) {
      test::Reply reply =
          test::Reply::http(200, r.target == "/haoduan/bench/" ? cityPage : prefixPage);
      reply.delayMs = kDelayMs;
      return reply;
    });
    root = owned->url("/");
    if (root.find("170") == std::string::npos && root.find("171") == std::string::npos) break;
    owned.reset();
  }
  if (!owned) bench::die("every port tried spells 170 or 171");
  test::LoopbackServer& server = *owned;

  const int rounds = bench::sized(5, 1);
  HarvestOptions options;
  options.siteRoot = Text(root);
  HarvestObserver quiet;
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    const int requestsBefore = server.requestCount();
    const int connectionsBefore = server.connectionCount();
    CityReport report;
    const double start = bench::now();
    Text segments = harvestCitySegments({Text(), Text(), "bench"}, options, quiet, report);
    const double seconds = bench::now() - start;
    const int requests = server.requestCount() - requestsBefore;
    if (requests < prefixPages + 1 || segments.empty()) {
      bench::die("the harvest made " + std::to_string(requests) + " requests and found " +
                 std::to_string(segments.size()) + " segment bytes");
    }
    const double delaySum = requests * kDelayMs / 1000.0;
    ratios.push_back(seconds / delaySum);
    std::printf(
        "  round %d: requests %d (best %d), connections %d, %zu segment bytes, %.3f s against "
        "%.3f s of server delay, ratio %.3f\n",
        round, requests, prefixPages + 1, server.connectionCount() - connectionsBefore,
        segments.size(), seconds, delaySum, seconds / delaySum);
  }
  std::printf("harvest time against the server's summed delay: median ratio %.3f (target <= 1.1)\n",
              bench::figure("median ratio", bench::median(ratios)));
  return 0;
}
