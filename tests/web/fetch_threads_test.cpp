// Fetches on several threads at once: each thread gets its own bodies, the
// cookie store is shared under its locks, and each thread keeps to one
// connection for its sequential requests.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/loopback_server.h"
#include "web/fetch.h"

namespace haoduan {
namespace {

using test::LoopbackServer;
using test::ReceivedRequest;
using test::Reply;

TEST(FetchThreads, ManyThreadsAtOnce) {
  initWebAccess();
  LoopbackServer server([](const ReceivedRequest& request) {
    // Cookie paths of their own per thread keep the store's use visible.
    const std::string& target = request.target;
    if (target.find("/set") != std::string::npos) {
      const std::string name = "t" + target.substr(target.rfind("/th") + 3, 1);
      const std::string path = target.substr(0, target.find("/set"));
      Reply reply = Reply::http(200, target, {"Set-Cookie: " + name + "=1; Path=" + path});
      reply.delayMs = 2;
      return reply;
    }
    Reply reply = Reply::http(200, target + "|" + request.header("Cookie"));
    reply.delayMs = static_cast<int>(target.size() % 3);
    return reply;
  });

  constexpr int kThreads = 8;
  constexpr int kFetches = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string base = "/threads/th" + std::to_string(t);
      FetchRequest request;
      request.url = Text(server.url(base + "/set"));
      const FetchResult set = fetch(request);
      if (set.body != base + "/set" || !set.responded) ++wrong;
      for (int i = 0; i < kFetches; ++i) {
        const std::string path = base + "/page" + std::to_string(i);
        const std::string expected = path + "|t" + std::to_string(t) + "=1";
        request.url = Text(server.url(path));
        if (fetch(request).body != expected) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(server.requestCount(), kThreads * (kFetches + 1));
  if (test::kWinInet) {
    // One pool for the process: a connection serves one exchange at a time,
    // whichever thread's.
    EXPECT_GE(server.connectionCount(), 1);
    EXPECT_LE(server.connectionCount(), kThreads);
  } else {
    EXPECT_EQ(server.connectionCount(), kThreads);
  }
}

TEST(FetchThreads, FailuresOnSomeThreadsLeaveOthersAlone) {
  LoopbackServer good({Reply::http(200, "fine")});
  LoopbackServer silent({Reply::silence()});
  FetchRequest request;
  request.limits.stallTimeoutMs = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        const bool quiet = (t + i) % 2 == 0;
        FetchRequest mine = request;
        mine.url = Text((quiet ? silent : good).url("/x"));
        const FetchResult r = fetch(mine);
        if (quiet ? (r.responded || !r.body.empty() || r.failure != FetchFailure::timedOut)
                  : (!r.responded || r.body != "fine"))
          ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace haoduan
