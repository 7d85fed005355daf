// A misbehaving web site on 127.0.0.1, for tests of what the program does when
// the segment site is slow, broken, busy or hostile.
//
// HostileServer is a LoopbackServer (port picked by the kernel, never holding
// "170" or "171"; one thread per connection; stopped and joined on
// destruction without waiting for clients) that answers by request target:
// each target ("/haoduan/hangzhou/", query
// included, exactly as it appears in the request line) gets its own sequence
// of replies. The n-th request to a target gets the n-th reply of its
// sequence; once the sequence is used up its last reply answers every further
// request. A target with no sequence gets the fallback reply (a 404 unless
// set). Requests are counted per target.
//
// The replies come from the functions in namespace hostile below, or are any
// test::Reply. Typical use in a harvest test:
//
//   HostileServer site;
//   site.on("/haoduan/hangzhou/", hostile::ok(cityPage));
//   site.on("/haoduan/130/hangzhou.htm",
//           hostile::failFirst(2, hostile::status(503, "busy"), hostile::ok(prefixPage)));
//   site.on("/haoduan/131/hangzhou.htm", hostile::drip(hostile::ok(prefixPage), 1));
//   ... harvest with site root site.url("/") and small FetchLimits ...
//   EXPECT_EQ(site.requestsTo("/haoduan/130/hangzhou.htm"), 3);
//
// Time-based misbehaviour (drip, stalls) lasts until the client gives up or
// the server is destroyed, so a test bounds it with small fetch limits (a 1 s
// deadline, a few hundred ms of stall) and never waits for the server.
//
// Thread-safe: on() and the accessors may be called from any thread, also
// while requests are being served.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback_server.h"

namespace haoduan::test {

namespace hostile {

// A 200 with this body and a Content-Length.
Reply ok(std::string_view body = {});
// Any status (403, 404, 429, 503, a 302 with a Location line...) with a body
// and extra header lines ("Name: value").
Reply status(int code, std::string_view body = {},
             const std::vector<std::string>& headerLines = {});
// A status with a Retry-After line carrying value exactly as given
// ("120", "Fri, 31 Dec 1999 23:59:59 GMT", or junk).
Reply retryAfter(int code, std::string_view value, std::string_view body = {});
// The whole of reply (status line, headers and body) sent bytesPerSecond
// bytes a second: one byte at a time for rates up to 10, else a tenth of the
// rate every 100 ms. The first bytes go out at once.
Reply drip(const Reply& reply, int bytesPerSecond);
// Status line and headers of a 200 announcing declaredLength body bytes, then
// silence with the connection held open.
Reply stallAfterHeaders(size_t declaredLength = 1000);
// A 200 announcing declaredLength body bytes that sends only sent, then
// closes the connection.
Reply cutShort(std::string_view sent, size_t declaredLength);
// A 200 whose body is before, then unit repeated until the body holds at
// least bytes, then after: one line of that size when no part holds a line
// break.
Reply hugeLine(size_t bytes, std::string_view unit = "<a href=\"/haoduan/",
               std::string_view before = {}, std::string_view after = {});
// These bytes instead of an HTTP response, then the connection closes.
Reply garbage(std::string_view bytes = "SSH-2.0-OpenSSH_9.2\r\n");
// The request is read, then the connection closes without a byte.
Reply hangUp();
// No reply at all; the connection stays open and silent.
Reply silence();
// k copies of failure, then success: the target fails its first k requests.
std::vector<Reply> failFirst(int k, const Reply& failure, const Reply& success);

}  // namespace hostile

class HostileServer;

// Hangzhou's city page with the prefixes 130 (`links` segment links, 1300500
// on) and 139, whose page never answers: a harvest that waits there until it
// is stopped.
void serveHarvestThatWaits(HostileServer& site, int links);

class HostileServer {
 public:
  HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  // Sets what target answers (replacing any earlier setting; its count stays).
  void on(const std::string& target, Reply reply);
  void on(const std::string& target, std::vector<Reply> sequence);
  // What every target without a setting answers.
  void fallback(Reply reply);

  int port() const { return server_->port(); }
  // "http://127.0.0.1:<port>" followed by target.
  std::string url(std::string_view target = "/") const { return server_->url(target); }
  std::string hostPort() const { return server_->hostPort(); }

  // Requests that arrived for target, answered or not yet.
  int requestsTo(std::string_view target) const;
  int requestCount() const { return server_->requestCount(); }
  std::vector<ReceivedRequest> requests() const { return server_->requests(); }
  int connectionCount() const { return server_->connectionCount(); }

  // Ends every connection and joins every thread; idempotent.
  void stop() { server_->stop(); }

 private:
  Reply replyFor(const ReceivedRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<Reply>, std::less<>> sequences_;
  std::map<std::string, int, std::less<>> counts_;
  Reply fallback_;
  // Last: its threads use the members above until it stops.
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace haoduan::test
