// Harvests one city of 40 prefix pages from a local server that delays every
// response by a fixed time, and prints the requests made, the connections
// opened and the harvest time as a ratio of the server's summed delay.
// Requests stay one at a time (the real site is a third party's), so the
// best possible ratio is 1.0: anything above it is our own overhead.
#include <chrono>
#include <cstdio>
#include <string>

#include "harvest/harvest.h"
#include "support/fake_controls.h"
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

  test::FakeControls controls;
  auto start = std::chrono::steady_clock::now();
  Text segments = harvestCity(controls, "bench", root);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const int requests = server.requestCount();
  const double delaySum = requests * kDelayMs / 1000.0;
  std::printf("prefix pages not skipped: %d\n", kPrefixPages);
  std::printf("requests: %d (best: %d)\n", requests, kPrefixPages + 1);
  std::printf("connections: %d (best: 1)\n", server.connectionCount());
  std::printf("segments: %zu bytes\n", segments.size());
  std::printf("harvest time: %.3f s, server delay summed: %.3f s, ratio: %.3f (target <= 1.1)\n",
              seconds, delaySum, seconds / delaySum);
  return 0;
}
