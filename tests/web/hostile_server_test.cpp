// The misbehaving test site itself: replies chosen by target, sequences that
// fail first and then succeed, per-target counts, and the shape of each
// misbehaviour as it goes on the wire.
#include "support/hostile_server.h"

#include <gtest/gtest.h>

#include "web/fetch.h"

namespace haoduan::test {
namespace {

FetchResult quickFetch(const std::string& url) {
  FetchRequest request;
  request.url = Text(url);
  request.limits.connectTimeoutMs = 1000;
  request.limits.stallTimeoutMs = 400;
  request.limits.totalTimeoutMs = 1000;
  return fetch(request);
}

TEST(HostileServer, RepliesByTargetAndCountsRequests) {
  HostileServer site;
  site.on("/page", hostile::ok("page"));
  site.on("/flaky", hostile::failFirst(2, hostile::status(503, "busy"), hostile::ok("at last")));
  site.on("/q?x=1", hostile::ok("query"));

  EXPECT_EQ(quickFetch(site.url("/page")).body, "page");
  EXPECT_EQ(quickFetch(site.url("/q?x=1")).body, "query");
  for (const long expected : {503, 503, 200, 200}) {
    const FetchResult r = quickFetch(site.url("/flaky"));
    EXPECT_EQ(r.httpStatus, expected);
  }
  const FetchResult unknown = quickFetch(site.url("/elsewhere"));
  EXPECT_EQ(unknown.httpStatus, 404);

  EXPECT_EQ(site.requestsTo("/page"), 1);
  EXPECT_EQ(site.requestsTo("/flaky"), 4);
  EXPECT_EQ(site.requestsTo("/q?x=1"), 1);
  EXPECT_EQ(site.requestsTo("/elsewhere"), 1);
  EXPECT_EQ(site.requestsTo("/never"), 0);
  EXPECT_EQ(site.requestCount(), 7);

  // A new setting replaces the old one; the count goes on.
  site.on("/page", hostile::status(403, "no"));
  site.fallback(hostile::status(410, "gone"));
  EXPECT_EQ(quickFetch(site.url("/page")).httpStatus, 403);
  EXPECT_EQ(quickFetch(site.url("/elsewhere")).httpStatus, 410);
  EXPECT_EQ(site.requestsTo("/page"), 2);
}

TEST(HostileServer, MisbehavioursOnTheWire) {
  const Reply dripped = hostile::drip(hostile::ok("abc"), 4);
  std::string all;
  for (const std::string& piece : dripped.pieces) {
    EXPECT_EQ(piece.size(), 1u);
    all += piece;
  }
  EXPECT_EQ(all, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  EXPECT_EQ(dripped.pieceDelayMs, 250);
  const Reply fast = hostile::drip(hostile::ok(std::string(1000, 'f')), 200);
  EXPECT_EQ(fast.pieces.front().size(), 20u);
  EXPECT_EQ(fast.pieceDelayMs, 100);

  const Reply huge = hostile::hugeLine(3 << 20, "<a href=\"/haoduan/", "<p>", "</p>\r\n");
  const std::string& bytes = huge.pieces.at(0);
  const std::string body = bytes.substr(bytes.find("\r\n\r\n") + 4);
  EXPECT_GE(body.size(), size_t{3} << 20);
  EXPECT_EQ(body.find('\n'), body.size() - 1);  // one line
  EXPECT_EQ(body.rfind("<p><a href=", 0), 0u);

  HostileServer site;
  site.on("/retry", hostile::retryAfter(429, "30", "later"));
  site.on("/cut", hostile::cutShort("abc", 100));
  site.on("/stall", hostile::stallAfterHeaders(50));
  site.on("/hang-up", hostile::hangUp());
  site.on("/garbage", hostile::garbage());

  const FetchResult retry = quickFetch(site.url("/retry"));
  EXPECT_EQ(retry.httpStatus, 429);
  EXPECT_EQ(retry.body, "later");
  EXPECT_EQ(retry.retryAfterSeconds, 30);
  EXPECT_NE(retry.responseHeaders.find("Retry-After: 30\r\n"), std::string::npos);

  // What each does to a fetch is tested with fetch; here only that they reach it.
  EXPECT_EQ(quickFetch(site.url("/cut")).failure, FetchFailure::malformed);
  EXPECT_EQ(quickFetch(site.url("/stall")).failure, FetchFailure::timedOut);
  EXPECT_EQ(quickFetch(site.url("/hang-up")).failure, FetchFailure::noResponse);
  EXPECT_EQ(quickFetch(site.url("/garbage")).failure, FetchFailure::malformed);
  EXPECT_EQ(site.requestCount(), 5);
}

TEST(HostileServer, DestructionDoesNotWaitForADrip) {
  const auto start = std::chrono::steady_clock::now();
  {
    HostileServer site;
    site.on("/drip", hostile::drip(hostile::ok(std::string(600, 'd')), 1));
    const FetchResult r = quickFetch(site.url("/drip"));
    EXPECT_EQ(r.failure, FetchFailure::timedOut);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace haoduan::test
