// The rules both HTTP backends share, checked without a network: what a
// request prepares, where redirects may lead, and how a response is read.
#include "web/fetch_rules.h"

#include <gtest/gtest.h>

namespace haoduan::fetch_rules {
namespace {

TEST(FetchRules, PrepareRefusesALineBreakInTheAddress) {
  for (const char* url : {"http://h/a\r\nX: 1", "http://h/a\n", "http://h/\ra", "\nhttp://h/"}) {
    SCOPED_TRACE(url);
    FetchRequest request;
    request.url = Text(url);
    request.headers = "Mine: 1";
    FetchResult result;
    EXPECT_FALSE(prepareRequest(request, result).has_value());
    EXPECT_EQ(result.failure, FetchFailure::badAddress);
    EXPECT_NE(result.status.reason(), "");
    EXPECT_EQ(result.requestHeaders, "");
  }
}

TEST(FetchRules, PrepareBuildsTheBlockAndTheLinesThatCanBeSent) {
  FetchRequest request;
  request.url = "HTTPS://h/p";
  // A trailing line break leaves an empty piece; "junk" and ":x" name no header.
  request.headers = "User-Agent: Foo\r\njunk\r\n:x\r\nX-Empty:\r\n";
  request.cookies = Text("a=1");
  FetchResult result;
  const auto prepared = prepareRequest(request, result);
  ASSERT_TRUE(prepared.has_value());
  EXPECT_TRUE(prepared->secure);
  EXPECT_EQ(prepared->agent, "Foo");
  EXPECT_EQ(result.requestHeaders,
            "User-Agent: Foo\r\njunk\r\n:x\r\nX-Empty:\r\n\r\nAccept: */*\r\nReferer: HTTPS://h/p"
            "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"
            "\r\nCookie: a=1");
  const TextList expected = {"User-Agent: Foo",
                             "X-Empty:",
                             "Accept: */*",
                             "Referer: HTTPS://h/p",
                             "Accept-Language: zh-cn",
                             "Content-Type: application/x-www-form-urlencoded",
                             "Cookie: a=1"};
  EXPECT_EQ(prepared->headerLines, expected);
  EXPECT_EQ(result.failure, FetchFailure::none);
}

TEST(FetchRules, RedirectsNeverFallBackToPlainNorLeaveAPlainProxy) {
  const struct {
    const char* start;
    const char* proxy;
    const char* to;
    bool allowed;
  } cases[] = {
      {"http://a/", "", "http://b/", true},
      {"http://a/", "", "HTTPS://b/", true},
      {"https://a/", "", "https://b/", true},
      {"HTTPS://a/", "", "http://b/", false},
      {"https://a/", "p:8080", "http://b/", false},
      // A proxy given for a plain address serves plain addresses only.
      {"http://a/", "p:8080", "http://b/", true},
      {"http://a/", "p:8080", "https://b/", false},
      {"https://a/", "p:8080", "https://b/", true},
      // No other scheme, and nothing without one.
      {"http://a/", "", "ftp://b/", false},
      {"http://a/", "", "b/c", false},
      {"http://a/", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " via '" + c.proxy + "' to " + c.to);
    FetchRequest request;
    request.url = Text(c.start);
    request.proxy = Text(c.proxy);
    EXPECT_EQ(redirectAllowed(redirectSchemes(request), Text(c.to)), c.allowed);
  }
}

TEST(FetchRules, RedirectCountAndVerb) {
  for (const auto& [given, limit] : {std::pair{-5, 0}, {-1, 0}, {0, 0}, {3, 3}}) {
    FetchLimits limits;
    limits.maxRedirects = given;
    EXPECT_EQ(redirectLimit(limits), limit) << given;
  }
  for (const long status : {300L, 304L, 305L, 200L, 404L}) EXPECT_FALSE(isFollowedRedirect(status));
  const struct {
    long status;
    HttpVerb verb;
    HttpVerb next;
  } cases[] = {
      {301, HttpVerb::post, HttpVerb::get},  {302, HttpVerb::post, HttpVerb::get},
      {303, HttpVerb::post, HttpVerb::get},  {307, HttpVerb::post, HttpVerb::post},
      {308, HttpVerb::post, HttpVerb::post}, {303, HttpVerb::get, HttpVerb::get},
      {303, HttpVerb::head, HttpVerb::head}, {301, HttpVerb::head, HttpVerb::head},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_TRUE(isFollowedRedirect(c.status));
    EXPECT_EQ(verbAfterRedirect(c.status, c.verb), c.next);
  }
}

TEST(FetchRules, BodyCutShortAgainstTheAnnouncedLength) {
  const struct {
    TextList lines;
    HttpVerb verb;
    size_t bytes;
    bool cutShort;
  } cases[] = {
      {{"HTTP/1.1 200 OK", "Content-Length: 10"}, HttpVerb::get, 10, false},
      {{"HTTP/1.1 200 OK", "content-length:  10 "}, HttpVerb::get, 7, true},
      {{"HTTP/1.1 200 OK", "Content-Length: 10"}, HttpVerb::get, 11, true},
      // A reply to HEAD announces the length of a body it does not send.
      {{"HTTP/1.1 200 OK", "Content-Length: 10"}, HttpVerb::head, 0, false},
      {{"HTTP/1.1 200 OK", "Transfer-Encoding: chunked", "Content-Length: 10"},
       HttpVerb::get,
       3,
       false},
      {{"HTTP/1.1 200 OK"}, HttpVerb::get, 3, false},
      {{"HTTP/1.1 200 OK", "Content-Length: ten"}, HttpVerb::get, 3, false},
      // Past any body a program could hold.
      {{"HTTP/1.1 200 OK", "Content-Length: 9999999999999999999"}, HttpVerb::get, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joinLines(c.lines));
    EXPECT_EQ(bodyCutShort(c.lines, c.verb, c.bytes), c.cutShort);
  }
}

TEST(FetchRules, FinishResponseFillsEveryResponsePart) {
  FetchResult result;
  result.failure = FetchFailure::timedOut;  // left from an earlier hop
  result.status = Status::network("stale");
  finishResponse(result,
                 {"HTTP/1.1 503 Service Unavailable", "set-cookie: A=1; path=/", "Retry-After: 7",
                  "SET-COOKIE: B=2"},
                 Bytes("x\0y", 3));
  EXPECT_TRUE(result.responded);
  EXPECT_EQ(result.failure, FetchFailure::none);
  EXPECT_TRUE(result.status.ok());
  EXPECT_EQ(result.responseHeaders,
            "HTTP/1.1 503 Service Unavailable\r\nSet-Cookie: A=1; path=/\r\nRetry-After: 7\r\n"
            "Set-Cookie: B=2");
  EXPECT_EQ(result.cookiesReceived, "A=1; B=2");
  EXPECT_EQ(result.retryAfterSeconds, 7);
  EXPECT_EQ(result.body, Bytes("x\0y", 3));
}

}  // namespace
}  // namespace haoduan::fetch_rules
