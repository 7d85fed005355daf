// The HTTP client over WinINet, the platform's own, for Windows.
//
// Each exchange runs on a thread of its own, with its own internet handle,
// connection and request for each hop (WinINet pools the connections
// themselves for the whole process); the calling thread watches it.
// WinINet's own time-outs do not cover everything (some WinINets ignore the
// connect time-out, and a server that drips bytes never trips a receive
// time-out), and a blocked WinINet call cannot be relied on to return when
// its handle is closed. So the caller keeps the limits and the abort flag
// itself (the Watchdog): when one runs out it returns at once, closes the
// handles a long-blocked call waits on (which ends the call where WinINet
// allows it), and leaves the thread to finish on its own; nothing the thread
// does later reaches the caller.
//
// Redirects are followed here rather than by WinINet, so that their number,
// the schemes they may lead to and the deadline follow the shared rules, as
// with the libcurl backend. Without a proxy of the caller's the system's
// proxy settings apply (the way every program on the system goes out).
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "text/wide_text.h"
#include "web/fetch.h"
#include "web/fetch_rules.h"
#include "web/url_parts.h"
#include "web/watchdog.h"

namespace haoduan {
namespace {

using namespace fetch_rules;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the caller looks at the abort flag and the clock.
constexpr milliseconds kWatchInterval{50};
// WinINet's receive time-out ends a stall; the caller's own check is the
// back-stop, a little later, for a WinINet that lets it pass.
constexpr milliseconds kStallSlack{1000};
// A call blocked this long is surely inside WinINet, where closing its
// handles is the documented way to end it (never earlier: the thread may be
// just about to pass the handle in).
constexpr milliseconds kBlockedCall{200};

struct HandleCloser {
  void operator()(void* h) const { InternetCloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The addresses of our texts are ASCII (escaped paths, host names) or GBK
// (header values the caller wrote); both go to WinINet's wide functions.
std::wstring wide(const Text& text) {
  return gbkToWide(text);
}

// What the caller and the exchange thread share. The thread holds it as
// long as it runs, so it outlives a caller that gave up.
struct Exchange {
  Exchange(const FetchRequest& caller, Clock::time_point start)
      : request(caller), watchdog(caller.limits, nullptr, start, kStallSlack) {
    request.abort = nullptr;  // the caller's to watch: it may be gone before the thread ends
    progress.lastActivity = start;
  }

  // Copies of the inputs: the caller's request may be gone before the thread ends.
  FetchRequest request;
  Text headers;  // the lines WinINet is to send
  Text agent;
  // The limits as the thread uses them for WinINet's time-outs (no abort flag).
  const Watchdog watchdog;

  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  FetchResult result;  // the thread's, once done
  long status = 0;     // of the last status line that arrived
  ExchangeProgress progress;
  // Bytes of the current hop's reply that came off the wire so far.
  unsigned long long responseBytes = 0;
  // The caller gave up: the thread makes no further WinINet call.
  bool abandoned = false;
  // The handles of the current hop, the thread's until the caller takes
  // them to close them (then null here).
  HINTERNET connection = nullptr;
  HINTERNET requestHandle = nullptr;
  bool inCall = false;
  Clock::time_point callStart;

  void touch() {
    std::lock_guard<std::mutex> lock(mutex);
    progress.lastActivity = Clock::now();
  }

  unsigned long long replyBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return responseBytes;
  }

  // Runs one WinINet call on the current request handle, unless the caller
  // gave up; then nothing is called and the call "fails" as cancelled.
  template <typename Call>
  BOOL call(Call&& run) {
    HINTERNET h;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (abandoned || requestHandle == nullptr) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return FALSE;
      }
      inCall = true;
      callStart = Clock::now();
      h = requestHandle;
    }
    const BOOL ok = run(h);
    const DWORD error = GetLastError();
    {
      std::lock_guard<std::mutex> lock(mutex);
      inCall = false;
    }
    SetLastError(error);
    return ok;
  }

  // Closes the hop's handles the thread still owns.
  void closeHop() {
    HINTERNET r, c;
    {
      std::lock_guard<std::mutex> lock(mutex);
      r = requestHandle;
      c = connection;
      requestHandle = nullptr;
      connection = nullptr;
    }
    if (r) InternetCloseHandle(r);
    if (c) InternetCloseHandle(c);
  }
};

// WinINet reports the steps of a synchronous exchange on the thread that
// runs it; the context is the Exchange. Only the steps read here touch it.
void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD step, LPVOID info, DWORD infoSize) {
  if (context == 0) return;
  switch (step) {
    case INTERNET_STATUS_RESOLVING_NAME:
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
    case INTERNET_STATUS_SENDING_REQUEST:
    case INTERNET_STATUS_REQUEST_SENT:
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      break;
    default:
      return;
  }
  auto* ex = reinterpret_cast<Exchange*>(context);
  std::lock_guard<std::mutex> lock(ex->mutex);
  ExchangeProgress& progress = ex->progress;
  const Clock::time_point now = Clock::now();
  switch (step) {
    case INTERNET_STATUS_RESOLVING_NAME:
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      if (!progress.connecting) progress.connectStart = now;
      progress.connecting = true;
      break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      progress.connecting = false;
      break;
    case INTERNET_STATUS_SENDING_REQUEST:
      progress.sending = true;
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      progress.sending = false;
      break;
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      if (info != nullptr && infoSize == sizeof(DWORD)) {
        ex->responseBytes += *static_cast<const DWORD*>(info);
      }
      break;
    default:
      break;
  }
  progress.lastActivity = now;
}

struct Failure {
  FetchFailure failure = FetchFailure::none;
  std::string detail;
};

// Why WinINet gave up, in the terms callers act on. responseStarted tells a
// reply cut short from a peer that never answered.
Failure classify(DWORD error, bool responseStarted) {
  Failure f;
  f.detail = "WinINet error " + std::to_string(error);
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      f.failure = FetchFailure::timedOut;
      f.detail = "the operation timed out";
      break;
    case ERROR_INTERNET_CANNOT_CONNECT:
      // WinINet tells no refusal from an unreachable host; on the networks
      // this tool meets, a host that answers at all refuses.
      f.failure = FetchFailure::refused;
      f.detail = "could not connect";
      break;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      f.failure = FetchFailure::badAddress;
      break;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case ERROR_HTTP_HEADER_NOT_FOUND:
      f.failure = FetchFailure::malformed;
      break;
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
      f.failure = responseStarted ? FetchFailure::malformed : FetchFailure::noResponse;
      break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      f.detail = "could not resolve the host name";
      f.failure = FetchFailure::noResponse;
      break;
    case ERROR_INTERNET_OPERATION_CANCELLED:
      f.detail = "the exchange was cancelled";
      f.failure = FetchFailure::cancelled;
      break;
    default:
      f.failure = FetchFailure::noResponse;
      break;
  }
  return f;
}

void setTimeout(HINTERNET h, DWORD option, DWORD ms) {
  InternetSetOptionW(h, option, &ms, sizeof ms);
}

// A header of the response as the bytes that came (the A function: the W
// one would read them in the system's code page); empty when there is none.
Text queryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  HttpQueryInfoA(request, what, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return Text();
  Text buffer(size + 1, '\0');
  if (!HttpQueryInfoA(request, what, buffer.data(), &size, nullptr)) return Text();
  buffer.resize(size);
  return buffer;
}

long queryStatus(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr)) {
    return 0;
  }
  return static_cast<long>(status);
}

// The raw header block as lines, without the blank line that ends it.
TextList headerLinesOf(HINTERNET request) {
  TextList lines;
  for (Text& line : splitText(queryText(request, HTTP_QUERY_RAW_HEADERS_CRLF), "\r\n")) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool startsWithNoCase(const Text& text, const char* prefix) {
  const std::string_view ascii(prefix);
  return std::string_view(toLower(leftText(text, static_cast<int>(ascii.size())))) == ascii;
}

// The address a Location value leads to from base, or empty.
Text resolve(const Text& base, const Text& location) {
  const std::wstring b = wide(base);
  const std::wstring l = wide(location);
  DWORD size = 0;
  InternetCombineUrlW(b.c_str(), l.c_str(), nullptr, &size, ICU_NO_ENCODE);
  if (size == 0) return Text();
  std::wstring out(size + 1, L'\0');
  if (!InternetCombineUrlW(b.c_str(), l.c_str(), out.data(), &size, ICU_NO_ENCODE)) return Text();
  out.resize(size);
  return wideToGbk(out);
}

// Fills result with a failure of WinINet's; a reply that never came counts
// as a time-out when the clock says so, as some WinINets report it otherwise.
void failWith(FetchResult& result, DWORD error, bool responseStarted, Clock::time_point asked,
              const Watchdog& watchdog) {
  const Failure f = classify(error, responseStarted);
  if (f.failure == FetchFailure::timedOut ||
      (watchdog.waitedOut(asked, Clock::now()) && f.failure != FetchFailure::refused &&
       f.failure != FetchFailure::cancelled)) {
    fail(result, FetchFailure::timedOut, watchdog.stalled().detail);
  } else {
    // Once the reply has begun, any other failure leaves it cut short.
    fail(result,
         responseStarted && f.failure != FetchFailure::cancelled ? FetchFailure::malformed
                                                                 : f.failure,
         f.detail);
  }
}

DWORD timeoutFor(const Watchdog& watchdog, long limitMs) {
  return static_cast<DWORD>(watchdog.remainingMs(limitMs, Clock::now()));
}

// What one hop (one request and its response) gave.
struct Hop {
  long status = 0;
  TextList lines;  // the reply's header block, status line first
  // Set for a redirect to follow (its body is not read).
  std::optional<Text> location;
  Bytes body;
};

// Opens the internet handle, the connection and the request of a hop to url.
// The connection and the request go into ex, for the caller to close should
// it give up; false with result failed when one cannot be opened.
bool openHop(Exchange& ex, const Text& url, HttpVerb verb, Handle& internet, FetchResult& result) {
  const FetchRequest& request = ex.request;
  const Watchdog& watchdog = ex.watchdog;
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&ex);
  const bool secure = isSecureAddress(url);
  const std::wstring agent = wide(ex.agent);
  if (request.proxy.empty()) {
    internet.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  } else {
    // "http=" serves plain addresses only, as the caller's proxy does elsewhere.
    const std::wstring proxy = wide(secure ? request.proxy : joinTexts("http=", request.proxy));
    internet.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
  }
  if (!internet) {
    fail(result, FetchFailure::noResponse, "the HTTP client could not be created");
    return false;
  }
  InternetSetStatusCallbackW(internet.get(), onStatus);
  setTimeout(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
             timeoutFor(watchdog, watchdog.connectMs()));

  const std::wstring host = wide(urlHost(url));
  if (host.empty()) {
    fail(result, FetchFailure::badAddress, "no host");
    return false;
  }
  const int port = urlPort(url);
  HINTERNET connection =
      InternetConnectW(internet.get(), host.c_str(), static_cast<INTERNET_PORT>(port), nullptr,
                       nullptr, INTERNET_SERVICE_HTTP, 0, context);
  if (!connection) {
    failWith(result, GetLastError(), false, Clock::now(), watchdog);
    return false;
  }
  // Always from the server, nothing kept in the cache, never a dialog box;
  // redirects are ours to follow.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (request.cookies) flags |= INTERNET_FLAG_NO_COOKIES;
  if (secure) flags |= INTERNET_FLAG_SECURE;
  const wchar_t* verbText = verb == HttpVerb::post   ? L"POST"
                            : verb == HttpVerb::head ? L"HEAD"
                                                     : L"GET";
  const std::wstring target = wide(escapeTarget(urlPath(url)));
  HINTERNET requestHandle = HttpOpenRequestW(connection, verbText, target.c_str(), L"HTTP/1.1",
                                             nullptr, nullptr, flags, context);
  {
    std::lock_guard<std::mutex> lock(ex.mutex);
    ex.connection = connection;
    ex.requestHandle = requestHandle;
  }
  if (!requestHandle) {
    failWith(result, GetLastError(), false, Clock::now(), watchdog);
    return false;
  }
  const DWORD stall = timeoutFor(watchdog, watchdog.stallMs());
  setTimeout(requestHandle, INTERNET_OPTION_SEND_TIMEOUT, stall);
  setTimeout(requestHandle, INTERNET_OPTION_RECEIVE_TIMEOUT, stall);
  return true;
}

// Sends the request and reads the reply's status and header block.
bool sendAndReadHead(Exchange& ex, HttpVerb verb, Hop& hop, FetchResult& result) {
  const FetchRequest& request = ex.request;
  const Watchdog& watchdog = ex.watchdog;
  const bool withBody = verb == HttpVerb::post && !request.body.empty();
  const Clock::time_point sent = Clock::now();
  {
    std::lock_guard<std::mutex> lock(ex.mutex);
    ex.responseBytes = 0;
  }
  const BOOL answered = ex.call([&](HINTERNET h) {
    // The block's bytes as they are (the A function: the W one would send
    // them in the system's code page, "?" for GBK on most systems).
    return HttpSendRequestA(h, ex.headers.c_str(), static_cast<DWORD>(ex.headers.size()),
                            withBody ? const_cast<char*>(request.body.data()) : nullptr,
                            withBody ? static_cast<DWORD>(request.body.size()) : 0);
  });
  if (!answered) {
    failWith(result, GetLastError(), false, sent, watchdog);
    {
      std::lock_guard<std::mutex> lock(ex.mutex);
      if (ex.progress.connecting && result.failure == FetchFailure::timedOut) {
        result.status = Status::network(watchdog.noConnection().detail);
      }
    }
    // A reply WinINet could not read, or none at all: the bytes tell.
    if (result.failure == FetchFailure::malformed || result.failure == FetchFailure::noResponse) {
      result.failure = ex.replyBytes() > 0 ? FetchFailure::malformed : FetchFailure::noResponse;
    }
    return false;
  }

  ex.call([&](HINTERNET h) {
    hop.status = queryStatus(h);
    hop.lines = headerLinesOf(h);
    return TRUE;
  });
  ex.touch();
  // A peer that hung up without a byte leaves WinINet with no header
  // block at all.
  if (hop.lines.empty() && ex.replyBytes() == 0) {
    fail(result, FetchFailure::noResponse, "the server closed the connection without a reply");
    return false;
  }
  // WinINet takes bytes that are no HTTP for an old-style reply without
  // headers, and stands in "HTTP/1.0 200 OK" alone for its header block
  // (a real reply always has header lines).
  if (hop.lines.empty() || !startsWithNoCase(hop.lines.front(), "http/1.") ||
      (hop.lines.size() == 1 && hop.lines.front() == "HTTP/1.0 200 OK")) {
    fail(result, FetchFailure::malformed, "the reply is not HTTP");
    return false;
  }
  result.httpStatus = hop.status;
  {
    std::lock_guard<std::mutex> lock(ex.mutex);
    ex.status = hop.status;
  }
  size_t headerBytes = 0;
  for (const Text& line : hop.lines) headerBytes += line.size() + 2;
  if (headerBytes > request.limits.maxBodyBytes) {
    failTooLarge(result, "headers", request.limits.maxBodyBytes);
    return false;
  }
  return true;
}

// Reads the body piece by piece as it arrives (so that every piece counts as
// activity), to its end or to a limit.
bool readBody(Exchange& ex, Hop& hop, FetchResult& result) {
  const Watchdog& watchdog = ex.watchdog;
  const size_t maxBytes = ex.request.limits.maxBodyBytes;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const Clock::time_point asked = Clock::now();
    DWORD available = 0;
    DWORD got = 0;
    const BOOL ok = ex.call([&](HINTERNET h) {
      setTimeout(h, INTERNET_OPTION_RECEIVE_TIMEOUT, timeoutFor(watchdog, watchdog.stallMs()));
      if (!InternetQueryDataAvailable(h, &available, 0, 0)) return FALSE;
      if (available == 0) return TRUE;
      const DWORD want = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
      return InternetReadFile(h, buffer.data(), want, &got);
    });
    if (!ok) {
      failWith(result, GetLastError(), true, asked, watchdog);
      return false;
    }
    if (available == 0 || got == 0) return true;
    ex.touch();
    if (hop.body.size() + got > maxBytes) {
      failTooLarge(result, "body", maxBytes);
      return false;
    }
    hop.body.append(buffer.data(), got);
    if (ex.request.onBody) {
      // Under the lock and only while the caller waits: never after fetch
      // has returned.
      std::lock_guard<std::mutex> lock(ex.mutex);
      if (!ex.abandoned) ex.request.onBody(hop.body.size(), announcedLength(hop.lines));
    }
  }
}

// One request and its response over WinINet: open, send, read the head and,
// unless it is a redirect to follow, the body. The hop's handles are closed
// before it returns; false with result failed when the hop failed.
bool runHop(Exchange& ex, const Text& url, HttpVerb verb, Hop& hop, FetchResult& result) {
  Handle internet;
  bool ok = openHop(ex, url, verb, internet, result) && sendAndReadHead(ex, verb, hop, result);
  if (ok && ex.request.followRedirects && isFollowedRedirect(hop.status)) {
    const auto location = headerValue(hop.lines, "Location");
    if (location && !trimText(*location).empty()) hop.location = trimText(*location);
  }
  if (ok && !hop.location) ok = readBody(ex, hop, result);
  ex.closeHop();
  return ok;
}

// The exchange itself, on its own thread: hop after hop while redirects lead
// on. Every WinINet call on a request handle goes through ex.call, so none is
// made once the caller gave up.
FetchResult runExchange(Exchange& ex) {
  const FetchRequest& request = ex.request;
  const RedirectSchemes schemes = redirectSchemes(request);
  const int maxRedirects = redirectLimit(request.limits);
  FetchResult result;
  Text url = request.url;
  HttpVerb verb = request.verb;
  for (int redirects = 0;;) {
    Hop hop;
    if (!runHop(ex, url, verb, hop, result)) return result;
    if (!hop.location) {
      // WinINet ends a body quietly when the peer closes early; the length
      // the reply announced tells it was cut short.
      if (bodyCutShort(hop.lines, verb, hop.body.size())) {
        fail(result, FetchFailure::malformed, "the response was cut short");
      } else {
        finishResponse(result, hop.lines, std::move(hop.body));
      }
      return result;
    }
    if (++redirects > maxRedirects) {
      fail(result, FetchFailure::tooManyRedirects,
           "more than " + std::to_string(maxRedirects) + " redirects");
      return result;
    }
    const Text next = resolve(url, *hop.location);
    if (next.empty() || !redirectAllowed(schemes, next)) {
      fail(result, FetchFailure::noResponse, "a redirect to an address that is not followed");
      return result;
    }
    verb = verbAfterRedirect(hop.status, verb);
    url = next;
  }
}

}  // namespace

void initWebAccess() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Cookies live as long as the process, as with the other backend: none
    // is written to the user's cookie store for later processes, whatever
    // expiry the server gave. (MinGW's headers lack the value's name.)
    constexpr DWORD kSuppressCookiePersist = 3;
    DWORD suppress = kSuppressCookiePersist;
    InternetSetOptionW(nullptr, INTERNET_OPTION_SUPPRESS_BEHAVIOR, &suppress, sizeof suppress);
  });
}

FetchResult fetch(const FetchRequest& request) {
  initWebAccess();
  FetchResult result;
  const std::optional<PreparedRequest> prepared = prepareRequest(request, result);
  if (!prepared) return result;
  const Clock::time_point start = Clock::now();
  // The caller's own watchdog, with the abort flag the thread must not hold.
  const Watchdog watchdog(request.limits, request.abort, start, kStallSlack);

  auto ex = std::make_shared<Exchange>(request, start);
  ex->agent = prepared->agent;
  for (const Text& line : prepared->headerLines) ex->headers += line + "\r\n";

  try {
    std::thread([ex] {
      FetchResult outcome = runExchange(*ex);
      std::lock_guard<std::mutex> lock(ex->mutex);
      ex->result = std::move(outcome);
      ex->done = true;
      ex->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    fail(result, FetchFailure::noResponse, "no thread for the exchange");
    return result;
  }

  std::unique_lock<std::mutex> lock(ex->mutex);
  const std::optional<WatchdogVerdict> verdict = watchdog.watch(
      lock, ex->changed, [&ex] { return ex->done; }, [&ex] { return ex->progress; },
      kWatchInterval);
  if (!verdict) {
    FetchResult outcome = std::move(ex->result);
    outcome.requestHeaders = std::move(result.requestHeaders);
    return outcome;
  }

  // Given up: the thread makes no further call, and a call long blocked on
  // the hop's handles is ended by closing them where WinINet allows it.
  fail(result, verdict->failure, verdict->detail);
  ex->abandoned = true;
  result.httpStatus = ex->status;
  HINTERNET blockedRequest = nullptr;
  HINTERNET blockedConnection = nullptr;
  if (ex->inCall && Clock::now() - ex->callStart >= kBlockedCall) {
    blockedRequest = ex->requestHandle;
    blockedConnection = ex->connection;
    ex->requestHandle = nullptr;
    ex->connection = nullptr;
  }
  lock.unlock();
  if (blockedRequest) InternetCloseHandle(blockedRequest);
  if (blockedConnection) InternetCloseHandle(blockedConnection);
  return result;
}

}  // namespace haoduan
