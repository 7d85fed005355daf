// The HTTP client over WinINet, the platform's own, for Windows.
//
// Each exchange runs on a thread of its own, with its own internet handle,
// connection and request; the calling thread watches it. WinINet's own
// time-outs do not cover everything (some WinINets ignore the connect
// time-out, and a server that drips bytes never trips a receive time-out),
// and a blocked WinINet call cannot be relied on to return when its handle
// is closed. So the caller keeps the limits and the abort flag itself: when
// one runs out it returns at once, closes the handle a long-blocked call
// waits on (which ends the call where WinINet allows it), and leaves the
// thread to finish on its own; nothing the thread does later reaches the
// caller.
//
// Redirects are followed here rather than by WinINet, so that their number,
// the schemes they may lead to and the deadline follow the same rules as the
// libcurl backend. Without a proxy of the caller's the system's proxy
// settings apply (the way every program on the system goes out).
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "text/wide_text.h"
#include "web/fetch.h"
#include "web/fetch_rules.h"
#include "web/retry_after.h"
#include "web/url_parts.h"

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

std::string millisText(long ms) {
  return std::to_string(ms) + " ms";
}

// What the caller and the exchange thread share. The thread holds it as
// long as it runs, so it outlives a caller that gave up.
struct Exchange {
  // Copies of the inputs: the caller's request may be gone before the thread ends.
  FetchRequest request;
  std::wstring headers;  // the lines WinINet is to send
  Text agent;
  Clock::time_point deadline;

  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  FetchResult result;  // the thread's, once done
  long status = 0;     // of the last status line that arrived
  // Name resolution and connecting (the connect limit's time) or not.
  bool connecting = false;
  Clock::time_point connectStart;
  // Sending a request body: the line is busy though no byte comes back.
  bool sending = false;
  Clock::time_point lastActivity;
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
    lastActivity = Clock::now();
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
  const Clock::time_point now = Clock::now();
  switch (step) {
    case INTERNET_STATUS_RESOLVING_NAME:
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      if (!ex->connecting) ex->connectStart = now;
      ex->connecting = true;
      break;
    case INTERNET_STATUS_CONNECTED_TO_SERVER:
      ex->connecting = false;
      break;
    case INTERNET_STATUS_SENDING_REQUEST:
      ex->sending = true;
      break;
    case INTERNET_STATUS_REQUEST_SENT:
      ex->sending = false;
      break;
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      if (info != nullptr && infoSize == sizeof(DWORD)) {
        ex->responseBytes += *static_cast<const DWORD*>(info);
      }
      break;
    default:
      break;
  }
  ex->lastActivity = now;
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

// The remaining time of the deadline as a WinINet time-out, never 0 (which
// would mean "none").
DWORD within(long limitMs, Clock::time_point deadline) {
  const long left =
      static_cast<long>(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
  long ms = limitMs < left ? limitMs : left;
  if (ms < 1) ms = 1;
  return static_cast<DWORD>(ms);
}

void setTimeout(HINTERNET h, DWORD option, DWORD ms) {
  InternetSetOptionW(h, option, &ms, sizeof ms);
}

// A header of the response, as text; empty when there is none.
std::wstring queryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  HttpQueryInfoW(request, what, nullptr, &size, nullptr);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::wstring();
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (!HttpQueryInfoW(request, what, buffer.data(), &size, nullptr)) return std::wstring();
  buffer.resize(size / sizeof(wchar_t));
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
  for (Text& line : splitText(wideToGbk(queryText(request, HTTP_QUERY_RAW_HEADERS_CRLF)), "\r\n")) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool startsWithNoCase(const Text& text, const char* prefix) {
  return toLower(leftText(text, static_cast<int>(std::char_traits<char>::length(prefix)))) ==
         prefix;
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
              long stallMs, Clock::time_point deadline) {
  const Failure f = classify(error, responseStarted);
  const Clock::time_point now = Clock::now();
  const bool waitedOut = now >= deadline || now - asked >= milliseconds(stallMs);
  if (f.failure == FetchFailure::timedOut ||
      (waitedOut && f.failure != FetchFailure::refused && f.failure != FetchFailure::cancelled)) {
    result.failure = FetchFailure::timedOut;
    result.detail = "no data received for " + millisText(stallMs);
  } else {
    // Once the reply has begun, any other failure leaves it cut short.
    result.failure = responseStarted && f.failure != FetchFailure::cancelled
                         ? FetchFailure::malformed
                         : f.failure;
    result.detail = f.detail;
  }
}

// The exchange itself, on its own thread; every WinINet call on the request
// handle goes through ex.call, so none is made once the caller gave up.
FetchResult runExchange(Exchange& ex) {
  const FetchRequest& request = ex.request;
  const FetchLimits& limits = request.limits;
  const Clock::time_point deadline = ex.deadline;
  const long stall = atLeastOne(limits.stallTimeoutMs);
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&ex);
  FetchResult result;

  Text url = request.url;
  HttpVerb verb = request.verb;
  const bool startedSecure = startsWithNoCase(url, "https://");
  int redirects = 0;

  for (;;) {
    const bool secure = startsWithNoCase(url, "https://");
    const std::wstring agent = wide(ex.agent);
    Handle internet;
    if (request.proxy.empty()) {
      internet.reset(
          InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    } else {
      // "http=" serves plain addresses only, as the caller's proxy does elsewhere.
      const std::wstring proxy = wide(secure ? request.proxy : joinTexts("http=", request.proxy));
      internet.reset(InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
    }
    if (!internet) {
      result.failure = FetchFailure::noResponse;
      result.detail = "the HTTP client could not be created";
      return result;
    }
    InternetSetStatusCallbackW(internet.get(), onStatus);
    setTimeout(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
               within(atLeastOne(limits.connectTimeoutMs), deadline));

    const std::wstring host = wide(urlHost(url));
    if (host.empty()) {
      result.failure = FetchFailure::badAddress;
      result.detail = "no host";
      return result;
    }
    const int port = urlPort(url);
    HINTERNET connection =
        InternetConnectW(internet.get(), host.c_str(), static_cast<INTERNET_PORT>(port), nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, context);
    if (!connection) {
      failWith(result, GetLastError(), false, Clock::now(), stall, deadline);
      return result;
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
      failWith(result, GetLastError(), false, Clock::now(), stall, deadline);
      ex.closeHop();
      return result;
    }
    setTimeout(requestHandle, INTERNET_OPTION_SEND_TIMEOUT, within(stall, deadline));
    setTimeout(requestHandle, INTERNET_OPTION_RECEIVE_TIMEOUT, within(stall, deadline));

    const bool withBody = verb == HttpVerb::post && !request.body.empty();
    const Clock::time_point sent = Clock::now();
    {
      std::lock_guard<std::mutex> lock(ex.mutex);
      ex.responseBytes = 0;
    }
    const BOOL answered = ex.call([&](HINTERNET h) {
      return HttpSendRequestW(h, ex.headers.c_str(), static_cast<DWORD>(ex.headers.size()),
                              withBody ? const_cast<char*>(request.body.data()) : nullptr,
                              withBody ? static_cast<DWORD>(request.body.size()) : 0);
    });
    const auto replyBytes = [&ex] {
      std::lock_guard<std::mutex> lock(ex.mutex);
      return ex.responseBytes;
    };
    if (!answered) {
      failWith(result, GetLastError(), false, sent, stall, deadline);
      {
        std::lock_guard<std::mutex> lock(ex.mutex);
        if (ex.connecting && result.failure == FetchFailure::timedOut) {
          result.detail = "no connection within " + millisText(atLeastOne(limits.connectTimeoutMs));
        }
      }
      // A reply WinINet could not read, or none at all: the bytes tell.
      if (result.failure == FetchFailure::malformed || result.failure == FetchFailure::noResponse) {
        result.failure = replyBytes() > 0 ? FetchFailure::malformed : FetchFailure::noResponse;
      }
      ex.closeHop();
      return result;
    }

    long status = 0;
    TextList lines;
    ex.call([&](HINTERNET h) {
      status = queryStatus(h);
      lines = headerLinesOf(h);
      return TRUE;
    });
    {
      std::lock_guard<std::mutex> lock(ex.mutex);
      ex.lastActivity = Clock::now();
    }
    // A peer that hung up without a byte leaves WinINet with no header
    // block at all.
    if (lines.empty() && replyBytes() == 0) {
      result.failure = FetchFailure::noResponse;
      result.detail = "the server closed the connection without a reply";
      ex.closeHop();
      return result;
    }
    // WinINet takes bytes that are no HTTP for an old-style reply without
    // headers, and stands in "HTTP/1.0 200 OK" alone for its header block
    // (a real reply always has header lines).
    if (lines.empty() || !startsWithNoCase(lines.front(), "http/1.") ||
        (lines.size() == 1 && lines.front() == "HTTP/1.0 200 OK")) {
      result.failure = FetchFailure::malformed;
      result.detail = "the reply is not HTTP";
      ex.closeHop();
      return result;
    }
    result.httpStatus = status;
    {
      std::lock_guard<std::mutex> lock(ex.mutex);
      ex.status = status;
    }
    size_t headerBytes = 0;
    for (const Text& line : lines) headerBytes += line.size() + 2;
    if (headerBytes > limits.maxBodyBytes) {
      result.failure = FetchFailure::tooLarge;
      result.detail =
          "response headers larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
      ex.closeHop();
      return result;
    }

    if (request.followRedirects && isRedirect(status)) {
      const auto location = headerValue(lines, "Location");
      if (location && !trimText(*location).empty()) {
        ex.closeHop();
        if (++redirects > limits.maxRedirects) {
          result.failure = FetchFailure::tooManyRedirects;
          result.detail = "more than " + std::to_string(limits.maxRedirects) + " redirects";
          return result;
        }
        const Text next = resolve(url, trimText(*location));
        // Plain may move to secure; secure never falls back to plain; a proxy
        // given for a plain address must not carry a secure one.
        const bool toSecure = startsWithNoCase(next, "https://");
        const bool toPlain = startsWithNoCase(next, "http://");
        const bool allowed = toSecure ? (startedSecure || secure || request.proxy.empty())
                                      : (toPlain && !startedSecure);
        if (next.empty() || !allowed) {
          result.failure = FetchFailure::noResponse;
          result.detail = "a redirect to an address that is not followed";
          return result;
        }
        // 303 always, and 301 and 302 after a POST, go on as GET.
        if (status == 303 || ((status == 301 || status == 302) && verb == HttpVerb::post)) {
          if (verb != HttpVerb::head) verb = HttpVerb::get;
        }
        url = next;
        continue;
      }
    }

    // The body, piece by piece as it arrives (so that every piece counts as
    // activity), to its end or to a limit.
    Bytes body;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      const Clock::time_point asked = Clock::now();
      DWORD available = 0;
      DWORD got = 0;
      const BOOL ok = ex.call([&](HINTERNET h) {
        setTimeout(h, INTERNET_OPTION_RECEIVE_TIMEOUT, within(stall, deadline));
        if (!InternetQueryDataAvailable(h, &available, 0, 0)) return FALSE;
        if (available == 0) return TRUE;
        const DWORD want =
            available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
        return InternetReadFile(h, buffer.data(), want, &got);
      });
      if (!ok) {
        failWith(result, GetLastError(), true, asked, stall, deadline);
        ex.closeHop();
        return result;
      }
      if (available == 0 || got == 0) break;
      ex.touch();
      if (body.size() + got > limits.maxBodyBytes) {
        result.failure = FetchFailure::tooLarge;
        result.detail =
            "response body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
        ex.closeHop();
        return result;
      }
      body.append(buffer.data(), got);
    }
    ex.closeHop();
    // WinINet ends a body quietly when the peer closes early; the length the
    // reply announced tells it was cut short.
    const auto length = headerValue(lines, "Content-Length");
    if (length && verb != HttpVerb::head && !headerValue(lines, "Transfer-Encoding")) {
      const Text value = trimText(*length);
      const bool digits = !value.empty() && value.find_first_not_of("0123456789") == Text::npos;
      if (digits && (value.size() > 18 || std::stoull(value) != body.size())) {
        result.failure = FetchFailure::malformed;
        result.detail = "the response was cut short";
        return result;
      }
    }

    // Whatever letter case the server used, callers find the one spelling.
    result.responseHeaders = replaceText(joinLines(lines), "Set-Cookie", "Set-Cookie", false);
    result.cookiesReceived = cookiesFrom(result.responseHeaders);
    if (const auto value = headerValue(lines, "Retry-After")) {
      result.retryAfterSeconds = parseRetryAfter(*value, std::time(nullptr));
    }
    result.responded = true;
    result.body = std::move(body);
    return result;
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
  // A line break in the address would end the Referer line early and let the
  // address smuggle header lines of its own into the request.
  if (request.url.find_first_of("\r\n") != Text::npos) {
    return failedBefore(result, FetchFailure::badAddress, "the address holds a line break");
  }
  const FetchLimits& limits = request.limits;
  const Clock::time_point start = Clock::now();

  auto ex = std::make_shared<Exchange>();
  ex->request = request;
  ex->request.abort = nullptr;  // the caller's to watch
  ex->deadline = start + milliseconds(atLeastOne(limits.totalTimeoutMs));
  ex->lastActivity = start;

  Text& block = result.requestHeaders;
  block = request.headers;
  ex->agent = userAgentFor(block);
  completeHeaderBlock(block, request.url, request.cookies);
  // The lines WinINet can send: a piece without a name is no header line.
  Text sendable;
  for (const Text& line : splitText(block, "\r\n")) {
    const size_t colon = line.find(':');
    if (colon == Text::npos || colon == 0) continue;
    sendable = joinTexts(sendable, line, "\r\n");
  }
  ex->headers = wide(sendable);

  try {
    std::thread([ex] {
      FetchResult outcome = runExchange(*ex);
      std::lock_guard<std::mutex> lock(ex->mutex);
      ex->result = std::move(outcome);
      ex->done = true;
      ex->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    result.failure = FetchFailure::noResponse;
    result.detail = "no thread for the exchange";
    return result;
  }

  const long connectMs = atLeastOne(limits.connectTimeoutMs);
  const long stallMs = atLeastOne(limits.stallTimeoutMs);
  const long totalMs = atLeastOne(limits.totalTimeoutMs);
  std::unique_lock<std::mutex> lock(ex->mutex);
  for (;;) {
    if (ex->done) {
      FetchResult outcome = std::move(ex->result);
      outcome.requestHeaders = std::move(result.requestHeaders);
      return outcome;
    }
    const Clock::time_point now = Clock::now();
    if (request.abort != nullptr && request.abort->load()) {
      result.failure = FetchFailure::cancelled;
      result.detail = "the exchange was cancelled";
    } else if (now >= ex->deadline) {
      result.failure = FetchFailure::timedOut;
      result.detail = "the exchange took longer than " + millisText(totalMs);
    } else if (ex->connecting && now - ex->connectStart >= milliseconds(connectMs)) {
      result.failure = FetchFailure::timedOut;
      result.detail = "no connection within " + millisText(connectMs);
    } else if (!ex->connecting && !ex->sending &&
               now - ex->lastActivity >= milliseconds(stallMs) + kStallSlack) {
      result.failure = FetchFailure::timedOut;
      result.detail = "no data received for " + millisText(stallMs);
    }
    if (result.failure != FetchFailure::none) break;
    ex->changed.wait_for(lock, kWatchInterval);
  }

  // Given up: the thread makes no further call, and a call long blocked on
  // the hop's handles is ended by closing them where WinINet allows it.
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
