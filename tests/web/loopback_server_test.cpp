// The test server itself: exact bytes recorded, pipelined requests split
// correctly, scripts per connection, and a stop that never waits for clients.
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/socket_compat.h"

namespace haoduan::test {
namespace {

// A bare client socket that waits at most two seconds for anything, so a
// test cannot hang on it.
class RawClient {
 public:
  explicit RawClient(int port) {
    const int started = net::connectStart(port, &fd_);
    if (started == 1) {
      net::PollItem p{fd_, net::kWritable, 0};
      connected_ = net::pollAll(&p, 1, 2000) == 1 && (p.revents & net::kWritable);
    } else {
      connected_ = started == 0;
    }
  }
  ~RawClient() { net::closeSocket(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      net::PollItem p{fd_, net::kWritable, 0};
      ASSERT_EQ(net::pollAll(&p, 1, 2000), 1);
      const long n = net::sendSome(fd_, bytes.data() + done, bytes.size() - done);
      ASSERT_NE(n, net::kFailed);
      if (n > 0) done += static_cast<size_t>(n);
    }
  }
  // Reads until n bytes arrived, the peer closed, or the time-out passed.
  std::string receive(size_t n) {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
      net::PollItem p{fd_, net::kReadable, 0};
      if (net::pollAll(&p, 1, 2000) != 1) break;
      const long r = net::recvSome(fd_, buf, sizeof buf);
      if (r == net::kAgain) continue;
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }

 private:
  net::Socket fd_ = net::kNoSocket;
  bool connected_ = false;
};

TEST(LoopbackServer, RecordsPipelinedRequestsExactly) {
  LoopbackServer server({Reply::raw("A"), Reply::raw("B")});
  RawClient client(server.port());
  ASSERT_TRUE(client.connected());
  const std::string first = "POST /one HTTP/1.1\r\nHost: h\r\ncontent-length: 3\r\n\r\nxyz";
  const std::string second = "GET /two HTTP/1.1\r\nX: 1\r\n\r\n";
  client.send(first + second);
  EXPECT_EQ(client.receive(2), "AB");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, first);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/one");
  EXPECT_EQ(requests[0].body, "xyz");
  EXPECT_EQ(requests[0].header("Content-Length"), "3");
  EXPECT_EQ(requests[1].raw, second);
  EXPECT_EQ(requests[1].indexOnConnection, 1);
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST(LoopbackServer, ScriptPerConnectionStartsOver) {
  LoopbackServer server({Reply::raw("1"), Reply::raw("2")},
                        LoopbackServer::ScriptScope::Connection);
  for (int i = 0; i < 2; ++i) {
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.receive(3), "122");
  }
  EXPECT_EQ(server.connectionCount(), 2);
}

TEST(LoopbackServer, StopDoesNotWaitForStalledOrDelayedClients) {
  const auto start = std::chrono::steady_clock::now();
  {
    Reply late = Reply::raw("late");
    late.delayMs = 60000;
    LoopbackServer server(
        [&](const ReceivedRequest& r) { return r.target == "/late" ? late : Reply::silence(); });
    RawClient stalled(server.port());
    RawClient delayed(server.port());
    stalled.send("GET /silent HTTP/1.1\r\n\r\n");
    delayed.send("GET /late HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(5)));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(LoopbackServer, CloseEndsTheConnection) {
  LoopbackServer server({Reply::raw("bye", Reply::After::Close)});
  RawClient client(server.port());
  client.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.receive(100), "bye");  // returns at the close, not at the time-out
}

}  // namespace
}  // namespace haoduan::test
