// One complete HTTP exchange: fetchUrl sends one request for an absolute
// address and returns the response body.
//
// The program itself only ever calls fetchUrl(url); the other parameters make
// it a general routine (verb, body, extra headers, cookies, proxy, redirects).
//
// Threads: call initWebAccess() once before any thread that fetches is
// started (main does). After that fetchUrl may run on any number of threads at
// once. Each thread keeps its own client handle, so sequential fetches on one
// thread to a server that keeps connections alive share one connection.
//
// Cookies: the process keeps one in-memory cookie store shared by all calls
// and threads. A call stores the cookies its responses set and sends the
// stored cookies back to their host, except when cookiesToSend is supplied
// (even as an empty text): then no stored cookie is sent and none is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/text.h"

namespace haoduan {

// How an exchange ended.
struct FetchStatus {
  // True when a complete response arrived (whatever its status code, 404 included).
  bool responded = false;
  // Why the exchange failed when responded is false; empty otherwise.
  std::string error;
};

// Bounds that keep a silent or runaway server from holding a job forever.
struct FetchLimits {
  // Name resolution plus connecting (and any TLS or proxy set-up).
  long connectTimeoutMs = 15000;
  // Once connected: the longest time without a single byte going either way.
  // It is checked about once a second while the line is quiet, so a stalled
  // exchange ends within this limit plus up to a second.
  long stallTimeoutMs = 30000;
  // A larger response body fails the exchange instead of filling memory.
  size_t maxBodyBytes = size_t{64} << 20;
  // Redirects followed at most (when following them).
  int maxRedirects = 10;
};

// Prepares the HTTP client for the whole process. Call it once from main
// before starting threads; later calls do nothing. fetchUrl also calls it.
void initWebAccess();

// Fetches url ("http://" or "https://"; without a scheme plain HTTP) and
// returns every byte of the final response's body, in order, through any
// transfer encoding. An exchange that fails (no connection, time-out, a
// response cut short or larger than limits.maxBodyBytes, TLS failure) gives the
// empty body; status then says so and why.
//
// verb: 0 "GET", 1 "POST", 2 "HEAD"; any other value is 0.
// postText / postBytes (in/out): the body of a request other than GET; an
//   empty *postBytes is first set to the bytes of postText. GET sends no body;
//   HEAD sends none either (its response has no body to frame one against).
// cookiesToSend: when supplied, replaces the stored cookies for this call (see
//   above); a non-empty value adds a "Cookie: " line (or the value as its own
//   line when it already holds "Cookie:").
// cookiesReceived (out): name=value of each Set-Cookie line of the final
//   response, joined by "; ".
// requestHeaders (in/out): extra header lines joined by "\r\n"; on return the
//   whole block that was sent (Accept, Referer, Accept-Language, Content-Type
//   and Cookie lines added where missing). A "User-Agent:" line in it gives
//   the agent; otherwise the agent is the program's default.
// responseHeaders (out): the final response's header block, status line
//   first, lines joined by "\r\n", whatever its size.
// noRedirect: return a redirect response instead of following it.
// proxy: an HTTP proxy ("host:port"); empty for a direct connection. For a
//   plain address it serves plain addresses only, so a redirect from there to
//   a secure address is not followed.
// status (out): see FetchStatus.
//
// An address holding a line break (CR or LF) is refused before anything is
// prepared. Otherwise the out-parameters are written once the request is
// prepared; on a failed exchange responseHeaders and cookiesReceived are empty.
// A path goes out as written, except that bytes outside printable ASCII
// (blanks, control characters, GBK bytes) are percent-encoded.
Bytes fetchUrl(const Text& url, int verb = 0, const Text& postText = Text(),
               const std::optional<Text>& cookiesToSend = std::nullopt,
               Text* cookiesReceived = nullptr, Text* requestHeaders = nullptr,
               Text* responseHeaders = nullptr, bool noRedirect = false, Bytes* postBytes = nullptr,
               const Text& proxy = Text(), FetchStatus* status = nullptr,
               const FetchLimits& limits = FetchLimits());

}  // namespace haoduan
