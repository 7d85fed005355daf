// One complete HTTP exchange: fetch sends one request for an absolute address
// and returns the response body together with how the exchange ended.
//
// The harvester fetches an address with its own limits and abort flag and
// every other field of FetchRequest at its default; the other fields make it
// a general routine (verb, body, extra headers, cookies, proxy, redirects).
//
// Threads: call initWebAccess() once before any thread that fetches is
// started (main does). After that fetch may run on any number of threads at
// once. Sequential fetches to a server that keeps connections alive share
// one connection: over libcurl each thread keeps a client handle of its own
// whose connections it reuses; over WinINet each exchange opens its own
// handles on a thread of its own, and WinINet keeps one pool of connections
// for the whole process, which any thread's next exchange may reuse.
//
// Cookies: the process keeps one in-memory cookie store shared by all calls
// and threads (none is written to disk). A call stores the cookies its
// responses set and sends the stored cookies back to their host, except when
// FetchRequest::cookies is set (even to an empty text): then no stored cookie
// is sent and none is stored.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "text/status.h"
#include "text/text.h"

namespace haoduan {

enum class HttpVerb { get, post, head };

// Why an exchange failed; none when a complete response arrived, whatever its
// status code (a 404 or a 503 is a response, not a failure of the exchange).
enum class FetchFailure {
  none,
  noResponse,        // anything not listed below: no name, no route, the peer hung up
                     // unheard, a redirect to an address that is not followed
  refused,           // the host (or the proxy) refused the connection
  timedOut,          // connect limit, stall limit or the whole-exchange deadline
  tooLarge,          // headers or body over FetchLimits::maxBodyBytes
  tooManyRedirects,  // more than FetchLimits::maxRedirects
  malformed,         // not HTTP, or a response cut short (body, chunks or headers)
  badAddress,        // an address that cannot go on the wire (a line break, no host)
  cancelled,         // FetchRequest::abort was set while the exchange ran
};

// Bounds that keep a silent, slow or runaway server from holding a job forever.
// A time of 0 or below counts as the smallest limit (1 ms), and a redirect
// count below 0 as 0: never as "none".
struct FetchLimits {
  // Name resolution plus connecting (and any TLS or proxy set-up).
  long connectTimeoutMs = 15000;
  // Once connected: the longest time without a single byte going either way
  // (sending a request body counts as traffic). A stalled exchange ends
  // within this limit plus up to about a second.
  long stallTimeoutMs = 30000;
  // The whole exchange, redirects included, from the call to the last byte:
  // a server that drips a byte now and then ends here.
  long totalTimeoutMs = 60000;
  // A larger response body (or header block) fails the exchange instead of
  // filling memory.
  size_t maxBodyBytes = size_t{64} << 20;
  // Redirects followed at most (when following them); one more fails the
  // exchange as tooManyRedirects.
  int maxRedirects = 10;
};

struct FetchRequest {
  // "http://" or "https://"; without a scheme plain HTTP. A path goes out as
  // written, except that bytes outside printable ASCII (blanks, control
  // characters, GBK bytes) are percent-encoded.
  Text url;
  HttpVerb verb = HttpVerb::get;
  // Sent with a POST only (GET sends no body; neither does HEAD, whose
  // response has no body to frame one against).
  Bytes body;
  // Extra header lines joined by "\r\n". Accept, Referer (the address),
  // Accept-Language and Content-Type lines are added where the block lacks
  // them (each test looks anywhere in the block). A "User-Agent:" line gives
  // the agent; otherwise the agent is the program's default.
  Text headers;
  // When set, replaces the stored cookies for this call (see above); a
  // non-empty value adds a "Cookie: " line (or the value as its own line when
  // it already holds "Cookie:").
  std::optional<Text> cookies;
  // An HTTP proxy ("host:port"); empty for a direct connection. For a plain
  // address it serves plain addresses only, so a redirect from there to a
  // secure address is not followed.
  Text proxy;
  // False: return a redirect response instead of following it.
  bool followRedirects = true;
  FetchLimits limits;
  // When set and it turns true, the exchange ends (within about a second,
  // also on a quiet line or a connect that gets no answer) as
  // FetchFailure::cancelled.
  const std::atomic<bool>* abort = nullptr;
  // When set: told as the final response's body arrives, with the bytes so
  // far and the length the response announced (0 when it announced none).
  // Called while fetch runs, from the thread that reads the body (perhaps
  // not the caller's), never after fetch returns; it must be quick.
  std::function<void(std::size_t received, std::size_t expected)> onBody;
};

struct FetchResult {
  // Every byte of the final response's body, in order, through any transfer
  // encoding; empty whenever the exchange failed.
  Bytes body;
  // A complete response arrived (failure is then none).
  bool responded = false;
  // Status code of the last response whose status line arrived, also when its
  // body was then cut short or too large; 0 when none arrived.
  long httpStatus = 0;
  FetchFailure failure = FetchFailure::none;
  // ok when a complete response arrived; else cancelled (abort was set) or
  // network, the reason in the HTTP client's words (libcurl's text, or the
  // WinINet error number) or ours (a limit, a reply that is no HTTP), for
  // logs. `failure` says which way the exchange failed.
  Status status;
  // The whole header block that was sent, or would have been. Empty only when
  // the address held a line break: then nothing was prepared, and nothing can
  // have gone on the wire.
  Text requestHeaders;
  // The final response's header block, status line first, lines joined by
  // "\r\n", whatever its size, with "Set-Cookie" spelt that way in any letter
  // case. Empty unless responded.
  Text responseHeaders;
  // name=value of each Set-Cookie line of the final response, joined by "; ".
  Text cookiesReceived;
  // The final response's Retry-After (delta-seconds, or an HTTP-date turned
  // into seconds from now, 0 for a date gone by), when it had a valid one.
  std::optional<int> retryAfterSeconds;
};

// Prepares the HTTP client for the whole process. Call it once from main
// before starting threads; later calls do nothing. fetch also calls it.
// Over libcurl it does nothing: the library is loaded and prepared at the
// first fetch, so a process that never fetches never loads it, and a
// library that cannot be loaded makes that fetch fail with the reason.
void initWebAccess();

// Runs one exchange. Never throws; every failure comes back in the result.
FetchResult fetch(const FetchRequest& request);

// True when the page is of no use: no complete response, or an error status.
bool pageFailed(const FetchResult& result);

// The reason a failed page gives the user, in GBK: "无响应", "连接被拒绝",
// "超时", "页面过大", "重定向过多", "响应格式错误", "地址错误", "已中断"
// (cancelled), or "HTTP 503" for a response with a status of 400 or above.
// Empty for a page that did not fail.
Text fetchFailureReason(const FetchResult& result);

}  // namespace haoduan
