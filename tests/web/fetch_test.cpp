#include "web/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <thread>

#include "support/hostile_server.h"
#include "support/http_client.h"
#include "support/loopback_server.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::kWinInet;
using test::LoopbackServer;
using test::ReceivedRequest;
using test::Reply;
using Clock = std::chrono::steady_clock;

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string defaultBlock(const std::string& url) {
  return "Accept: */*\r\nReferer: " + url +
         "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
}

// A request as the HTTP client puts it on the wire: the request line, Host,
// the agent line the client adds (empty when the block names its own), the
// block and, for a POST, the body. libcurl sends the block's lines as they
// are and Content-Length after them for a POST. WinINet puts Content-Length
// right after Host for every verb but GET (0 without a body), adds
// "Cache-Control: no-cache" after the agent on those requests, and writes a
// header with an empty value as "Name: ".
std::string onTheWire(const std::string& method, const std::string& target, const std::string& host,
                      const std::string& agentLine, const std::string& block,
                      const std::optional<Bytes>& postBody) {
  const bool notGet = method != "GET";
  std::string wire = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (kWinInet && notGet) {
    wire += "Content-Length: " + std::to_string(postBody ? postBody->size() : 0) + "\r\n";
  }
  if (!agentLine.empty()) wire += agentLine + "\r\n";
  if (kWinInet && notGet) wire += "Cache-Control: no-cache\r\n";
  for (const Text& line : splitText(block, "\r\n")) {
    wire += line.bytes() + (kWinInet && !line.empty() && line.back() == ':' ? " " : "") + "\r\n";
  }
  if (!kWinInet && postBody) wire += "Content-Length: " + std::to_string(postBody->size()) + "\r\n";
  return wire + "\r\n" + postBody.value_or("");
}

// Small bounds so failing exchanges end quickly; production waits far longer.
FetchLimits quickLimits() {
  FetchLimits limits;
  limits.connectTimeoutMs = 2000;
  limits.stallTimeoutMs = 400;
  limits.totalTimeoutMs = 5000;
  return limits;
}

// A result and how long the call took.
struct Outcome : FetchResult {
  double seconds = 0;
};

Outcome run(const FetchRequest& request) {
  Outcome out;
  const auto start = Clock::now();
  static_cast<FetchResult&>(out) = fetch(request);
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return out;
}

FetchRequest requestFor(const std::string& url) {
  FetchRequest request;
  request.url = Text(url);
  request.limits = quickLimits();
  return request;
}

Outcome get(const std::string& url) {
  return run(requestFor(url));
}

TEST(Fetch, DefaultGetIsSentByteForByte) {
  LoopbackServer server({Reply::http(200, "hello")});
  const std::string url = server.url("/haoduan/hangzhou/");
  const Outcome out = get(url);
  EXPECT_TRUE(out.responded);
  EXPECT_EQ(out.status.reason(), "");
  EXPECT_EQ(out.body, "hello");
  EXPECT_EQ(out.requestHeaders, defaultBlock(url));
  EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5");
  EXPECT_EQ(out.cookiesReceived, "");

  // A request with the address alone (every limit at its default) sends the same.
  FetchRequest plain;
  plain.url = Text(url);
  EXPECT_EQ(fetch(plain).body, "hello");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string expected = "GET /haoduan/hangzhou/ HTTP/1.1\r\nHost: " + server.hostPort() +
                               "\r\n" + kAgentLine + "\r\n" + defaultBlock(url) + "\r\n\r\n";
  EXPECT_EQ(requests[0].raw, expected);
  EXPECT_EQ(requests[1].raw, expected);
}

TEST(Fetch, RequestTargetIsThePathAsWritten) {
  LoopbackServer server({Reply::http(200, "x")});
  const struct {
    std::string path;
    std::string target;
  } cases[] = {
      {"//haoduan/130/hangzhou.htm", "//haoduan/130/hangzhou.htm"},
      // WinINet resolves dot segments itself before the path goes out.
      {"/a/./b/../C.htm?x=1&y=%2F", kWinInet ? "/a/C.htm?x=1&y=%2F" : "/a/./b/../C.htm?x=1&y=%2F"},
      // A request line carries ASCII only: other bytes and blanks go percent-encoded.
      {"/\xBA\xC5\xB6\xCE/", "/%BA%C5%B6%CE/"},
      {"/a b\tc", "/a%20b%09c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int before = server.requestCount();
    const Outcome out = get(server.url(c.path));
    ASSERT_TRUE(out.responded) << out.status.reason();
    ASSERT_EQ(server.requestCount(), before + 1);
    const ReceivedRequest request = server.requests().back();
    EXPECT_EQ(request.requestLine, "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(request.header("Referer"), server.url(c.path));
  }
}

TEST(Fetch, AddressWithALineBreakIsRefused) {
  // It would end the Referer line early and smuggle in header lines of its own.
  LoopbackServer server({Reply::http(200, "x")});
  for (const std::string tail : {"/a\r\nX-Injected: 1", "/a\nX: 1", "/a\r"}) {
    for (const HttpVerb verb : {HttpVerb::get, HttpVerb::post}) {
      SCOPED_TRACE(tail);
      FetchRequest call = requestFor(server.url(tail));
      call.headers = "Mine: 1";
      call.verb = verb;
      call.body = "a=1";
      const Outcome out = run(call);
      EXPECT_FALSE(out.responded);
      EXPECT_EQ(out.failure, FetchFailure::badAddress);
      EXPECT_NE(out.status.reason(), "");
      EXPECT_EQ(out.requestHeaders, "");  // never prepared
      EXPECT_EQ(out.responseHeaders, "");
      EXPECT_EQ(out.cookiesReceived, "");
      EXPECT_EQ(out.body, "");
    }
  }
  EXPECT_EQ(server.requestCount(), 0);
}

TEST(Fetch, VerbsAndBodies) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.method == "HEAD") return Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    return Reply::http(200, "reply");
  });
  const std::string url = server.url("/form");
  const struct {
    HttpVerb verb;
    Bytes body;
    std::string method;
    Bytes sentBody;  // empty: no body and no Content-Length
    Bytes reply;
  } cases[] = {
      {HttpVerb::get, "ignored", "GET", "", "reply"},
      {HttpVerb::post, "a=1", "POST", "a=1", "reply"},
      {HttpVerb::post, Bytes("x\0y", 3), "POST", Bytes("x\0y", 3), "reply"},
      {HttpVerb::post, "", "POST", "", "reply"},
      // A HEAD response frames no body, so none is sent either.
      {HttpVerb::head, "a=1", "HEAD", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    FetchRequest call = requestFor(url);
    call.verb = c.verb;
    call.body = c.body;
    const int before = server.requestCount();
    const Outcome out = run(call);
    EXPECT_TRUE(out.responded) << out.status.reason();
    EXPECT_EQ(out.httpStatus, 200);
    EXPECT_EQ(out.body, c.reply);
    ASSERT_EQ(server.requestCount(), before + 1);
    const ReceivedRequest request = server.requests().back();
    const std::optional<Bytes> post =
        c.method == "POST" ? std::optional<Bytes>(c.sentBody) : std::nullopt;
    EXPECT_EQ(request.raw,
              onTheWire(c.method, "/form", server.hostPort(), kAgentLine, defaultBlock(url), post));
  }
}

TEST(Fetch, LargePostGoesOutWithoutWaitingForContinue) {
  LoopbackServer server({Reply::http(200, "ok")});
  FetchRequest call = requestFor(server.url("/upload"));
  call.verb = HttpVerb::post;
  call.body = Bytes(3 << 20, 'p');
  // Megabytes through a busy machine's loopback: no stall limit of quickLimits'
  // size, which WinINet also applies to each send.
  call.limits.stallTimeoutMs = 10000;
  const Outcome out = run(call);
  ASSERT_TRUE(out.responded) << out.status.reason();
  const ReceivedRequest request = server.requests().at(0);
  EXPECT_EQ(request.body.size(), size_t{3} << 20);
  EXPECT_EQ(request.headerCount("Expect"), 0);
  EXPECT_EQ(request.headerCount("Content-Type"), 1);
}

TEST(Fetch, HeaderBlockRules) {
  LoopbackServer server({Reply::http(200, "x")});
  const std::string url = server.url("/h");
  const std::string ref = "\r\nReferer: " + url;
  const std::string tail =
      "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
  const std::string agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
  const struct {
    Text in;
    std::optional<Text> cookies;
    std::string block;       // requestHeaders afterwards, and the lines sent after User-Agent
    const char* addedAgent;  // the User-Agent line the client adds, or none when the block has one
  } cases[] = {
      {"", std::nullopt, "Accept: */*" + ref + tail, agent.c_str()},
      {"Accept: text/html", std::nullopt, "Accept: text/html" + ref + tail, agent.c_str()},
      // "Accept:" is found inside the other name, so no Accept line goes out at all.
      {"X-Accept: 1", std::nullopt, "X-Accept: 1" + ref + tail, agent.c_str()},
      {"user-agent: Foo", std::nullopt, "user-agent: Foo\r\nAccept: */*" + ref + tail, nullptr},
      {"User-Agent: Foo\r\nX-A: 1", std::nullopt,
       "User-Agent: Foo\r\nX-A: 1\r\nAccept: */*" + ref + tail, nullptr},
      // Not a User-Agent line, but it names the agent.
      {"X-User-Agent: Bar", std::nullopt, "X-User-Agent: Bar\r\nAccept: */*" + ref + tail, "Bar"},
      {"Referer: http://elsewhere/\r\nAccept-Language: en\r\nContent-Type: text/plain",
       std::nullopt,
       "Referer: http://elsewhere/\r\nAccept-Language: en\r\nContent-Type: text/plain\r\nAccept: "
       "*/*",
       agent.c_str()},
      // A header with an empty value still goes out.
      {"X-Empty:", std::nullopt, "X-Empty:\r\nAccept: */*" + ref + tail, agent.c_str()},
      {"", Text(""), "Accept: */*" + ref + tail, agent.c_str()},
      {"", Text("a=1; b=2"), "Accept: */*" + ref + tail + "\r\nCookie: a=1; b=2", agent.c_str()},
      {"", Text("Cookie: a=1"), "Accept: */*" + ref + tail + "\r\nCookie: a=1", agent.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " / " + c.cookies.value_or("(no cookies)"));
    FetchRequest call = requestFor(url);
    call.headers = c.in;
    call.cookies = c.cookies;
    const int before = server.requestCount();
    const Outcome out = run(call);
    ASSERT_TRUE(out.responded) << out.status.reason();
    EXPECT_EQ(out.requestHeaders, c.block);
    ASSERT_EQ(server.requestCount(), before + 1);
    const ReceivedRequest request = server.requests().back();
    const std::string agentLine = c.addedAgent ? std::string("User-Agent: ") + c.addedAgent : "";
    EXPECT_EQ(request.raw,
              onTheWire("GET", "/h", server.hostPort(), agentLine, c.block, std::nullopt));
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
  }
}

TEST(Fetch, BlockPiecesThatAreNoHeaderLinesStayOffTheWire) {
  // A trailing line break leaves an empty piece in the block, and a piece
  // without a colon is no header: sending either would break the request.
  LoopbackServer server({Reply::http(200, "x")});
  FetchRequest call = requestFor(server.url("/pieces"));
  call.headers = "X: 1\r\njunk\r\n";
  const Outcome out = run(call);
  ASSERT_TRUE(out.responded) << out.status.reason();
  EXPECT_EQ(out.requestHeaders, "X: 1\r\njunk\r\n\r\nAccept: */*\r\nReferer: " + call.url +
                                    "\r\nAccept-Language: zh-cn\r\nContent-Type: "
                                    "application/x-www-form-urlencoded");
  const ReceivedRequest request = server.requests().at(0);
  EXPECT_EQ(request.raw, "GET /pieces HTTP/1.1\r\nHost: " + server.hostPort() + "\r\n" +
                             kAgentLine + "\r\nX: 1\r\n" + defaultBlock(call.url.bytes()) +
                             "\r\n\r\n");
}

// Cookies are kept per host and path; each test uses paths of its own so the
// process-wide store cannot carry cookies from one test into another.
TEST(Fetch, CookieStoreKeepsAndSendsBack) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.target == "/jar1/set")
      return Reply::http(200, "set", {"Set-Cookie: jar1=v1; Path=/jar1"});
    return Reply::http(200, "page");
  });
  Outcome out = get(server.url("/jar1/set"));
  EXPECT_EQ(out.cookiesReceived, "jar1=v1");

  out = get(server.url("/jar1/next"));
  ReceivedRequest request = server.requests().back();
  EXPECT_EQ(request.headerCount("Cookie"), 1);
  EXPECT_EQ(request.header("Cookie"), "jar1=v1");

  // Not the path the cookie was set for.
  get(server.url("/other"));
  EXPECT_EQ(server.requests().back().headerCount("Cookie"), 0);

  // Supplied cookies replace the stored ones, even when empty.
  for (const Text& supplied : {Text(""), Text("a=1; b=2"), Text("Cookie: a=1")}) {
    SCOPED_TRACE(supplied);
    FetchRequest call = requestFor(server.url("/jar1/next"));
    call.cookies = supplied;
    run(call);
    request = server.requests().back();
    if (supplied.empty()) {
      EXPECT_EQ(request.headerCount("Cookie"), 0);
    } else {
      EXPECT_EQ(request.headerCount("Cookie"), 1);
      EXPECT_EQ(request.header("Cookie"), supplied == "a=1; b=2" ? "a=1; b=2" : "a=1");
    }
  }
}

TEST(Fetch, SuppliedCookiesStoreNothing) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.target == "/jar2/set")
      return Reply::http(200, "set", {"Set-Cookie: jar2=v2; Path=/jar2"});
    return Reply::http(200, "page");
  });
  FetchRequest setting = requestFor(server.url("/jar2/set"));
  setting.cookies = Text("");
  const Outcome out = run(setting);
  EXPECT_EQ(out.cookiesReceived, "jar2=v2");  // reported all the same

  get(server.url("/jar2/next"));
  EXPECT_EQ(server.requests().back().headerCount("Cookie"), 0);
  FetchRequest again = setting;
  again.url = Text(server.url("/jar2/next"));
  run(again);
  EXPECT_EQ(server.requests().back().headerCount("Cookie"), 0);
}

TEST(Fetch, CookieStoreIsSharedByThreads) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.target == "/jar3/set")
      return Reply::http(200, "set", {"Set-Cookie: jar3=v3; Path=/jar3"});
    return Reply::http(200, "page");
  });
  std::thread setter([&] { get(server.url("/jar3/set")); });
  setter.join();
  get(server.url("/jar3/next"));
  EXPECT_EQ(server.requests().back().header("Cookie"), "jar3=v3");
}

TEST(Fetch, ResponseHeadersAndCookiesReceived) {
  LoopbackServer server(
      {Reply::raw("HTTP/1.1 200 OK\r\n"
                  "set-cookie: A=1; path=/hdr\r\n"
                  "X-Note: SET-COOKIE here\r\n"
                  "Set-Cookie: B=2\r\n"
                  "Content-Length: 2\r\n\r\nok")});
  FetchRequest call = requestFor(server.url("/hdr"));
  call.cookies = Text("");  // keep these out of the store
  const Outcome out = run(call);
  EXPECT_EQ(out.body, "ok");
  // The spelling is made uniform everywhere, values included; a line that
  // merely mentions the name counts as a cookie line too.
  EXPECT_EQ(out.responseHeaders,
            "HTTP/1.1 200 OK\r\nSet-Cookie: A=1; path=/hdr\r\nX-Note: Set-Cookie here\r\n"
            "Set-Cookie: B=2\r\nContent-Length: 2");
  EXPECT_EQ(out.cookiesReceived, "A=1; X-Note: Set-Cookie here; B=2");
}

TEST(Fetch, HeaderBlockOfAnySizeIsKept) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i)
    lines.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(80, 'f'));
  lines.push_back("Set-Cookie: Big=1; Path=/big");
  LoopbackServer server({Reply::http(200, "body", lines)});
  FetchRequest call = requestFor(server.url("/big"));
  call.cookies = Text("");
  const Outcome out = run(call);
  EXPECT_EQ(out.body, "body");
  EXPECT_GT(out.responseHeaders.size(), 25000u);
  EXPECT_NE(out.responseHeaders.find("X-Filler-299: "), std::string::npos);
  EXPECT_EQ(out.cookiesReceived, "Big=1");
}

TEST(Fetch, Redirects) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.target == "/r/start") {
      return Reply::http(302, "moved", {"Location: /r/end", "Set-Cookie: hop=1; Path=/r"});
    }
    if (request.target == "/r/loop") return Reply::http(302, "again", {"Location: /r/loop"});
    return Reply::http(200, "final", {"X-Final: yes"});
  });
  const std::string start = server.url("/r/start");

  Outcome out = get(start);
  EXPECT_TRUE(out.responded);
  EXPECT_EQ(out.body, "final");
  EXPECT_EQ(out.responseHeaders, "HTTP/1.1 200 OK\r\nX-Final: yes\r\nContent-Length: 5");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].requestLine, "GET /r/end HTTP/1.1");
  EXPECT_EQ(requests[1].header("Referer"), start);  // the block goes out again unchanged
  EXPECT_EQ(requests[1].header("Cookie"), "hop=1");

  FetchRequest stay = requestFor(start);
  stay.followRedirects = false;
  out = run(stay);
  EXPECT_TRUE(out.responded);
  EXPECT_EQ(out.httpStatus, 302);
  EXPECT_EQ(out.body, "moved");
  EXPECT_EQ(out.responseHeaders.rfind("HTTP/1.1 302 Found\r\nLocation: /r/end\r\n", 0), 0u);
  EXPECT_EQ(server.requestCount(), 3);

  FetchRequest loop = requestFor(server.url("/r/loop"));
  loop.limits.maxRedirects = 3;
  out = run(loop);
  EXPECT_FALSE(out.responded);
  EXPECT_EQ(out.failure, FetchFailure::tooManyRedirects);
  EXPECT_EQ(out.httpStatus, 302);
  EXPECT_NE(out.status.reason(), "");
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(server.requestCount(), 3 + 4);

  // A count below 0 is no licence to follow for ever: not one is followed.
  loop.limits.maxRedirects = -1;
  out = run(loop);
  EXPECT_EQ(out.failure, FetchFailure::tooManyRedirects);
  EXPECT_EQ(server.requestCount(), 3 + 4 + 1);
}

TEST(Fetch, BodiesWholeAndInOrder) {
  std::string all;
  for (int i = 0; i < 2500; ++i) all += static_cast<char>(i * 7 % 256);  // NUL bytes included
  Reply pieces;
  pieces.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n", all.substr(0, 1024),
                   all.substr(1024, 1024), all.substr(2048)};
  pieces.pieceDelayMs = 30;
  const Reply chunked = Reply::chunked({"abc", "defgh", std::string(3000, 'x')});
  // Without a length the body ends with the connection.
  const Reply untilClose = Reply::raw("HTTP/1.1 200 OK\r\n\r\nto the end", Reply::After::Close);
  LoopbackServer server({pieces, chunked, untilClose, Reply::http(404, "not here")});

  Outcome out = get(server.url("/pieces"));
  EXPECT_EQ(out.body, all);
  out = get(server.url("/chunked"));
  EXPECT_EQ(out.body, "abcdefgh" + std::string(3000, 'x'));
  out = get(server.url("/until-close"));
  EXPECT_TRUE(out.responded);
  EXPECT_EQ(out.body, "to the end");
  out = get(server.url("/missing"));
  EXPECT_TRUE(out.responded);  // an error status is still a response
  EXPECT_EQ(out.failure, FetchFailure::none);
  EXPECT_EQ(out.httpStatus, 404);
  EXPECT_EQ(out.body, "not here");
}

TEST(Fetch, BodyLimit) {
  LoopbackServer server({Reply::http(200, std::string(1000, 'b'))});
  FetchRequest call = requestFor(server.url("/limit"));
  call.limits.maxBodyBytes = 1000;
  Outcome out = run(call);
  EXPECT_TRUE(out.responded);
  EXPECT_EQ(out.body.size(), 1000u);

  call.limits.maxBodyBytes = 999;
  out = run(call);
  EXPECT_FALSE(out.responded);
  EXPECT_EQ(out.failure, FetchFailure::tooLarge);
  EXPECT_EQ(out.httpStatus, 200);
  EXPECT_NE(out.status.reason().find("larger than 999"), std::string::npos) << out.status.reason();
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(out.responseHeaders, "");
}

void expectFailed(const Outcome& out, FetchFailure failure) {
  EXPECT_FALSE(out.responded);
  EXPECT_EQ(out.failure, failure) << out.status.reason();
  EXPECT_NE(out.status.reason(), "");
  // A stop on request is no fault of the network.
  EXPECT_EQ(out.status.kind(),
            failure == FetchFailure::cancelled ? Status::Kind::cancelled : Status::Kind::network);
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(out.responseHeaders, "");
  EXPECT_EQ(out.cookiesReceived, "");
}

void expectFailedQuickly(const Outcome& out, FetchFailure failure, double boundSeconds) {
  expectFailed(out, failure);
  EXPECT_LT(out.seconds, boundSeconds);
}

TEST(Fetch, RefusedConnectionFailsAtOnce) {
  test::RefusingPort refusing;
  FetchRequest call = requestFor(refusing.url("/x"));
  call.verb = HttpVerb::post;
  call.body = "a=1";
  call.headers = "Mine: 1";
  const Outcome out = run(call);
  expectFailedQuickly(out, FetchFailure::refused, 5);
  EXPECT_EQ(out.httpStatus, 0);
  // The request was prepared: the result shows what it would have sent.
  EXPECT_EQ(out.requestHeaders, "Mine: 1\r\n" + defaultBlock(call.url.bytes()));
}

TEST(Fetch, SilentServerEndsWithinTheStallLimit) {
  LoopbackServer server({Reply::silence()});
  const Outcome out = get(server.url("/silent"));
  expectFailedQuickly(out, FetchFailure::timedOut, 5);
  EXPECT_NE(out.status.reason().find("no data"), std::string::npos) << out.status.reason();
  EXPECT_EQ(server.requestCount(), 1);
}

TEST(Fetch, BodyCutShortFails) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial";
  // A server that goes quiet runs into the stall limit; one that hangs up
  // leaves a response cut short.
  for (const auto after : {Reply::After::Stall, Reply::After::Close}) {
    SCOPED_TRACE(static_cast<int>(after));
    LoopbackServer server({Reply::raw(head, after)});
    const Outcome out = get(server.url("/cut"));
    expectFailedQuickly(
        out, after == Reply::After::Stall ? FetchFailure::timedOut : FetchFailure::malformed, 5);
    EXPECT_EQ(out.httpStatus, 200);
  }
}

TEST(Fetch, StallLimitIsAGapNotATotal) {
  Reply slow;
  slow.pieces.push_back("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
  for (int i = 0; i < 10; ++i) slow.pieces.push_back("s");
  slow.pieceDelayMs = 150;  // 1.5 s in all, never 400 ms without a byte
  LoopbackServer server({slow});
  const Outcome out = get(server.url("/slow"));
  EXPECT_TRUE(out.responded) << out.status.reason();
  EXPECT_EQ(out.body, "ssssssssss");
}

TEST(Fetch, UnansweredConnectEndsWithinTheConnectLimit) {
  test::UnansweredPort hole;
  FetchRequest call = requestFor(hole.url());
  call.limits.connectTimeoutMs = 300;
  call.limits.stallTimeoutMs = 2000;
  expectFailedQuickly(run(call), FetchFailure::timedOut, 1.9);
}

// The abort flag (Ctrl+C, a closing window) ends an exchange that waits on a
// silent server or on a connect that gets no answer, long before any limit:
// the limits are far off, so only the flag can end it as cancelled.
TEST(Fetch, AbortEndsAWaitingExchangeAsCancelled) {
  LoopbackServer silent({Reply::silence()});
  test::UnansweredPort hole;
  struct Case {
    std::string url;
    // When the exchange is seen waiting; none: a connect cannot be seen from
    // here, so the flag is up before the call and the connect starts under it.
    std::function<bool()> waiting;
  };
  const Case cases[] = {
      {silent.url("/quiet"), [&silent] { return silent.requestCount() > 0; }},
      {hole.url(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FetchRequest call = requestFor(c.url);
    call.limits.connectTimeoutMs = 60000;
    call.limits.stallTimeoutMs = 60000;
    call.limits.totalTimeoutMs = 90000;
    std::atomic<bool> abort{!c.waiting};
    call.abort = &abort;
    std::thread stopper([&] {
      if (!c.waiting) return;
      const auto deadline = Clock::now() + std::chrono::seconds(30);
      while (!c.waiting() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      abort = true;
    });
    const Outcome out = run(call);
    stopper.join();
    expectFailed(out, FetchFailure::cancelled);
    if (c.waiting) {
      EXPECT_EQ(silent.requestCount(), 1);
    }
    EXPECT_EQ(fetchFailureReason(out), gbk("已中断"));
  }
}

TEST(Fetch, SecureAddressSpeaksTls) {
  // A plain server never answers a TLS greeting; the handshake counts as
  // connecting, so the connect limit ends it.
  LoopbackServer server({Reply::http(200, "plain")});
  FetchRequest call = requestFor("https://127.0.0.1:" + std::to_string(server.port()) + "/");
  call.limits.connectTimeoutMs = 500;
  expectFailedQuickly(run(call), FetchFailure::timedOut, 5);
  EXPECT_EQ(server.requestCount(), 0);
}

TEST(Fetch, SequentialFetchesShareOneConnection) {
  LoopbackServer server({Reply::http(200, "k")});
  for (const char* path : {"/a", "/b", "//c", "/a"}) EXPECT_EQ(get(server.url(path)).body, "k");
  EXPECT_EQ(server.requestCount(), 4);
  EXPECT_EQ(server.connectionCount(), 1);

  std::thread other([&] {
    EXPECT_EQ(get(server.url("/t1")).body, "k");
    EXPECT_EQ(get(server.url("/t2")).body, "k");
  });
  other.join();
  // libcurl keeps connections per thread; WinINet one pool for the process,
  // where the idle connection waits for any thread.
  EXPECT_EQ(server.connectionCount(), kWinInet ? 1 : 2);
}

TEST(Fetch, ServerClosingAfterEachReplyIsNoProblem) {
  LoopbackServer server(
      {Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nc", Reply::After::Close)});
  for (int i = 0; i < 3; ++i) {
    const Outcome out = get(server.url("/closing"));
    EXPECT_TRUE(out.responded) << out.status.reason();
    EXPECT_EQ(out.body, "c");
  }
  EXPECT_EQ(server.connectionCount(), 3);
}

TEST(Fetch, ProxyCarriesPlainAddresses) {
  LoopbackServer proxy({Reply::http(200, "via proxy")});
  const std::string url = "HTTP://WWW.Example.TEST:8081/Path//x";
  FetchRequest call = requestFor(url);
  call.proxy = Text(proxy.hostPort());
  const Outcome out = run(call);
  EXPECT_TRUE(out.responded) << out.status.reason();
  EXPECT_EQ(out.body, "via proxy");
  ASSERT_EQ(proxy.requestCount(), 1);
  EXPECT_EQ(proxy.requests()[0].raw,
            "GET http://www.example.test:8081/Path//x HTTP/1.1\r\n"
            "Host: www.example.test:8081\r\n" +
                kAgentLine + "\r\n" + defaultBlock(url) + "\r\n\r\n");

  // Port 0 is the scheme's default, which WinINet spells out to a proxy.
  call.url = "http://www.example.test:/zero";
  run(call);
  EXPECT_EQ(proxy.requests().back().requestLine,
            kWinInet ? "GET http://www.example.test:80/zero HTTP/1.1"
                     : "GET http://www.example.test/zero HTTP/1.1");
  EXPECT_EQ(proxy.requests().back().header("Host"), "www.example.test");
}

TEST(Fetch, ProxyForPlainAddressesDoesNotCarrySecureOnes) {
  // WinINet names the default port to a proxy.
  const std::string port = kWinInet ? ":80" : "";
  LoopbackServer proxy([port](const ReceivedRequest& request) {
    if (request.target == "http://www.example.test" + port + "/to-secure") {
      return Reply::http(302, "", {"Location: https://www.example.test/"});
    }
    if (request.target == "http://www.example.test" + port + "/to-plain") {
      return Reply::http(302, "", {"Location: http://other.example.test/landed"});
    }
    return Reply::http(200, "landed");
  });
  FetchRequest call = requestFor("http://www.example.test/to-plain");
  call.proxy = Text(proxy.hostPort());
  Outcome out = run(call);
  EXPECT_EQ(out.body, "landed");
  EXPECT_EQ(proxy.requests().back().requestLine,
            "GET http://other.example.test" + port + "/landed HTTP/1.1");

  call.url = "http://www.example.test/to-secure";
  out = run(call);
  EXPECT_FALSE(out.responded);
  EXPECT_EQ(out.failure, FetchFailure::noResponse);  // a redirect we will not follow
  EXPECT_EQ(out.httpStatus, 302);
  EXPECT_NE(out.status.reason(), "");
  EXPECT_EQ(proxy.requestCount(), 3);  // no CONNECT for the secure address
}

TEST(Fetch, ProxyTunnelsSecureAddresses) {
  LoopbackServer proxy({Reply::http(403, "no tunnel")});
  FetchRequest call = requestFor("https://www.example.test/secret");
  call.proxy = Text(proxy.hostPort());
  const Outcome out = run(call);
  ASSERT_EQ(proxy.requestCount(), 1);
  const ReceivedRequest request = proxy.requests()[0];
  EXPECT_EQ(request.requestLine, "CONNECT www.example.test:443 HTTP/1.1");
  if (kWinInet) {
    // WinINet hands back the proxy's refusal as the reply, a page that failed;
    // it decides itself what goes on the CONNECT (wine's sends the request's
    // own header lines too).
    EXPECT_TRUE(out.responded);
    EXPECT_EQ(out.httpStatus, 403);
    EXPECT_TRUE(pageFailed(out));
    return;
  }
  EXPECT_FALSE(out.responded);
  // The page's own headers are for the site, not for the proxy.
  EXPECT_EQ(request.headerCount("Referer"), 0);
  EXPECT_EQ(request.headerCount("Accept-Language"), 0);
}

// What a misbehaving server does to an exchange, and the word the user sees.
TEST(FetchFailures, EachMisbehaviourHasItsClass) {
  namespace hostile = test::hostile;
  test::HostileServer site;
  site.on("/hang-up", hostile::hangUp());
  site.on("/garbage", hostile::garbage());
  site.on("/cut-body", hostile::cutShort("abc", 100));
  site.on("/cut-headers", Reply::raw("HTTP/1.1 200 OK\r\nX: 1\r\n", Reply::After::Close));
  site.on("/bad-chunk", Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "zz\r\nabc\r\n",
                                   Reply::After::Close));
  site.on("/stall-after-headers", hostile::stallAfterHeaders());
  site.on("/silence", hostile::silence());
  // Never 400 ms without a byte, so only the deadline can end it.
  site.on("/drip", hostile::drip(hostile::ok(std::string(300, 'd')), 100));
  site.on("/huge", hostile::hugeLine(2 << 20));
  site.on("/loop", hostile::status(302, "", {"Location: /loop"}));
  site.on("/to-ftp", hostile::status(302, "", {"Location: ftp://127.0.0.1/"}));
  test::RefusingPort refusing;
  test::UnansweredPort hole;

  const struct {
    std::string url;
    FetchFailure failure;
    long httpStatus;
    const char* reason;  // UTF-8
    // WinINet takes a header block cut at a line's end, and a chunk size
    // that is no number, for the end of the reply: a response with what came.
    bool wholeToWinInet = false;
  } cases[] = {
      {refusing.url(), FetchFailure::refused, 0, "连接被拒绝"},
      {hole.url(), FetchFailure::timedOut, 0, "超时"},
      {site.url("/hang-up"), FetchFailure::noResponse, 0, "无响应"},
      {site.url("/garbage"), FetchFailure::malformed, 0, "响应格式错误"},
      {site.url("/cut-body"), FetchFailure::malformed, 200, "响应格式错误"},
      {site.url("/cut-headers"), FetchFailure::malformed, 200, "响应格式错误", true},
      {site.url("/bad-chunk"), FetchFailure::malformed, 200, "响应格式错误", true},
      {site.url("/stall-after-headers"), FetchFailure::timedOut, 200, "超时"},
      {site.url("/silence"), FetchFailure::timedOut, 0, "超时"},
      {site.url("/drip"), FetchFailure::timedOut, 200, "超时"},
      {site.url("/huge"), FetchFailure::tooLarge, 200, "页面过大"},
      {site.url("/loop"), FetchFailure::tooManyRedirects, 302, "重定向过多"},
      {site.url("/to-ftp"), FetchFailure::noResponse, 302, "无响应"},
      {"http:///no-host", FetchFailure::badAddress, 0, "地址错误"},
      {site.url("/line\r\nbreak"), FetchFailure::badAddress, 0, "地址错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FetchRequest request = requestFor(c.url);
    request.limits.connectTimeoutMs = 300;
    request.limits.stallTimeoutMs = 400;
    request.limits.totalTimeoutMs = 1000;
    request.limits.maxBodyBytes = 1 << 20;
    request.limits.maxRedirects = 2;
    const Outcome out = run(request);
    if (kWinInet && c.wholeToWinInet) {
      EXPECT_TRUE(out.responded) << out.status.reason();
      EXPECT_EQ(out.httpStatus, 200);
      EXPECT_EQ(out.body, "");
      continue;
    }
    expectFailedQuickly(out, c.failure, 3);
    EXPECT_EQ(out.httpStatus, c.httpStatus);
    EXPECT_TRUE(pageFailed(out));
    EXPECT_EQ(fetchFailureReason(out), gbk(c.reason));
    EXPECT_FALSE(out.retryAfterSeconds.has_value());
  }
  EXPECT_EQ(site.requestsTo("/loop"), 3);
  EXPECT_EQ(site.requestsTo("/line\r\nbreak"), 0);
}

TEST(FetchFailures, DeadlineEndsADripThatNeverStalls) {
  test::HostileServer site;
  site.on("/drip", test::hostile::drip(test::hostile::ok(std::string(60, 'd')), 1));
  FetchRequest request = requestFor(site.url("/drip"));
  request.limits.stallTimeoutMs = 3000;  // a byte every second never stalls
  request.limits.totalTimeoutMs = 1000;
  const Outcome out = run(request);
  expectFailedQuickly(out, FetchFailure::timedOut, 2.5);
  EXPECT_GE(out.seconds, 0.9);
}

TEST(FetchFailures, ErrorStatusesAreResponsesThatFailThePage) {
  namespace hostile = test::hostile;
  test::HostileServer site;
  site.on("/403", hostile::status(403, "forbidden"));
  site.on("/404", hostile::status(404, "missing"));
  site.on("/429", hostile::retryAfter(429, "120", "slow down"));
  site.on("/503", hostile::retryAfter(503, " 7 ", "busy"));
  site.on("/503-junk", hostile::retryAfter(503, "soon", "busy"));
  site.on("/503-past", hostile::retryAfter(503, "Sun, 06 Nov 1994 08:49:37 GMT", "busy"));
  site.on("/200", hostile::ok("fine"));
  site.on("/302", hostile::status(302, "moved", {"Location: /200", "Retry-After: 3"}));

  const struct {
    std::string target;
    long httpStatus;
    Bytes body;
    std::optional<int> retryAfter;
    bool failed;
    Text reason;
    bool follow = true;
  } cases[] = {
      {"/403", 403, "forbidden", std::nullopt, true, "HTTP 403"},
      {"/404", 404, "missing", std::nullopt, true, "HTTP 404"},
      {"/429", 429, "slow down", 120, true, "HTTP 429"},
      {"/503", 503, "busy", 7, true, "HTTP 503"},
      {"/503-junk", 503, "busy", std::nullopt, true, "HTTP 503"},
      {"/503-past", 503, "busy", 0, true, "HTTP 503"},
      {"/200", 200, "fine", std::nullopt, false, ""},
      // Only the final response counts.
      {"/302", 200, "fine", std::nullopt, false, ""},
      {"/302", 302, "moved", 3, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    FetchRequest request = requestFor(site.url(c.target));
    request.followRedirects = c.follow;
    const Outcome out = run(request);
    EXPECT_TRUE(out.responded) << out.status.reason();
    EXPECT_EQ(out.failure, FetchFailure::none);
    EXPECT_EQ(out.status.reason(), "");
    EXPECT_EQ(out.httpStatus, c.httpStatus);
    EXPECT_EQ(out.body, c.body);
    EXPECT_EQ(out.retryAfterSeconds, c.retryAfter);
    EXPECT_EQ(pageFailed(out), c.failed);
    EXPECT_EQ(fetchFailureReason(out), c.reason);
  }
}

TEST(FetchFailures, RetryAfterAsADateCountsFromNow) {
  char date[64];
  const std::time_t later = std::time(nullptr) + 120;
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&later));
  test::HostileServer site;
  site.on("/later", test::hostile::retryAfter(503, date));
  const Outcome out = get(site.url("/later"));
  ASSERT_TRUE(out.retryAfterSeconds.has_value()) << date;
  EXPECT_LE(*out.retryAfterSeconds, 120);
  EXPECT_GE(*out.retryAfterSeconds, 60);  // however slow the machine
}

// Every verb reports the same parts of a response: the block that went out,
// the response headers, the cookies the response set (with cookies supplied,
// so none is stored), and the body the verb sends.
TEST(Fetch, EveryVerbReportsTheResponseParts) {
  LoopbackServer server([](const ReceivedRequest& request) {
    if (request.method == "HEAD") {
      return Reply::raw("HTTP/1.1 200 OK\r\nSet-Cookie: w=1\r\nContent-Length: 5\r\n\r\n");
    }
    return Reply::http(200, "reply", {"Set-Cookie: w=1; Path=/wrap"});
  });
  const std::string url = server.url("/wrap");
  const struct {
    HttpVerb verb;
    Bytes body;
    std::string method;
    Bytes sentBody;
    Bytes reply;
  } cases[] = {
      {HttpVerb::get, "a=1", "GET", "", "reply"},
      {HttpVerb::post, "a=1", "POST", "a=1", "reply"},
      {HttpVerb::post, Bytes("x\0y", 3), "POST", Bytes("x\0y", 3), "reply"},
      {HttpVerb::head, "a=1", "HEAD", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FetchRequest call = requestFor(url);
    call.verb = c.verb;
    call.body = c.body;
    call.headers = "X: 1";
    call.cookies = Text("");
    const Outcome out = run(call);
    EXPECT_TRUE(out.responded);
    EXPECT_EQ(out.status.reason(), "");
    EXPECT_EQ(out.body, c.reply);
    EXPECT_EQ(out.requestHeaders, "X: 1\r\n" + defaultBlock(url));
    EXPECT_EQ(out.cookiesReceived, "w=1");
    EXPECT_EQ(out.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    const ReceivedRequest request = server.requests().back();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.body, c.sentBody);
  }
}

}  // namespace
}  // namespace haoduan
