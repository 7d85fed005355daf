// The HTTP client over WinINet, the platform's own, for Windows.
//
// Each exchange opens its own internet handle, connection and request and
// closes them before it returns. Redirects are followed here rather than by
// WinINet, so that their number, the schemes they may lead to and the
// deadline follow the same rules as the libcurl backend. Without a proxy of
// the caller's the system's proxy settings apply (the way every program on
// the system goes out).
#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "text/wide_text.h"
#include "web/fetch.h"
#include "web/fetch_rules.h"
#include "web/retry_after.h"
#include "web/url_parts.h"

namespace haoduan {
namespace {

using namespace fetch_rules;
using Clock = std::chrono::steady_clock;

struct HandleCloser {
  void operator()(void* h) const { InternetCloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The addresses of our texts are ASCII (escaped paths, host names) or GBK
// (header values the caller wrote); both go to WinINet's wide functions.
std::wstring wide(const Text& text) {
  return gbkToWide(text);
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
    default:
      f.failure = FetchFailure::noResponse;
      break;
  }
  return f;
}

// The remaining time of the deadline as a WinINet time-out, never 0 (which
// would mean "none").
DWORD within(long limitMs, Clock::time_point deadline) {
  const long left = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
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

}  // namespace

void initWebAccess() {
  // WinINet needs no set-up of the process; each exchange opens its own handles.
}

FetchResult fetch(const FetchRequest& request) {
  FetchResult result;
  // A line break in the address would end the Referer line early and let the
  // address smuggle header lines of its own into the request.
  if (request.url.find_first_of("\r\n") != Text::npos) {
    return failedBefore(result, FetchFailure::badAddress, "the address holds a line break");
  }
  const FetchLimits& limits = request.limits;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(atLeastOne(limits.totalTimeoutMs));

  Text& block = result.requestHeaders;
  block = request.headers;
  const Text agent = userAgentFor(block);
  completeHeaderBlock(block, request.url, request.cookies);
  // The lines WinINet can send: a piece without a name is no header line.
  Text sendable;
  for (const Text& line : splitText(block, "\r\n")) {
    const size_t colon = line.find(':');
    if (colon == Text::npos || colon == 0) continue;
    sendable = joinTexts(sendable, line, "\r\n");
  }
  const std::wstring headers = wide(sendable);

  Text url = request.url;
  HttpVerb verb = request.verb;
  const bool startedSecure = startsWithNoCase(url, "https://");
  int redirects = 0;

  for (;;) {
    const bool secure = startsWithNoCase(url, "https://");
    const std::wstring agentW = wide(agent);
    Handle internet;
    if (request.proxy.empty()) {
      internet.reset(
          InternetOpenW(agentW.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    } else {
      // "http=" serves plain addresses only, as the caller's proxy does elsewhere.
      const std::wstring proxy = wide(secure ? request.proxy : joinTexts("http=", request.proxy));
      internet.reset(
          InternetOpenW(agentW.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), L"", 0));
    }
    if (!internet) {
      return failedBefore(result, FetchFailure::noResponse, "the HTTP client could not be created");
    }
    setTimeout(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT,
               within(atLeastOne(limits.connectTimeoutMs), deadline));

    const std::wstring host = wide(urlHost(url));
    if (host.empty()) return failedBefore(result, FetchFailure::badAddress, "no host");
    const int port = urlPort(url);
    Handle connection(InternetConnectW(internet.get(), host.c_str(),
                                       static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
      const Failure f = classify(GetLastError(), false);
      result.failure = f.failure;
      result.detail = f.detail;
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
    Handle req(HttpOpenRequestW(connection.get(), verbText, target.c_str(), L"HTTP/1.1", nullptr,
                                nullptr, flags, 0));
    if (!req) {
      const Failure f = classify(GetLastError(), false);
      result.failure = f.failure;
      result.detail = f.detail;
      return result;
    }
    const DWORD stall = static_cast<DWORD>(atLeastOne(limits.stallTimeoutMs));
    setTimeout(req.get(), INTERNET_OPTION_SEND_TIMEOUT, within(stall, deadline));
    setTimeout(req.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, within(stall, deadline));

    const bool withBody = verb == HttpVerb::post && !request.body.empty();
    const Clock::time_point sent = Clock::now();
    if (!HttpSendRequestW(req.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                          withBody ? const_cast<char*>(request.body.data()) : nullptr,
                          withBody ? static_cast<DWORD>(request.body.size()) : 0)) {
      const Failure f = classify(GetLastError(), false);
      // Some WinINets report a reply that never came by another error than a
      // time-out; the clock tells.
      const bool waitedOut =
          Clock::now() >= deadline || Clock::now() - sent >= std::chrono::milliseconds(stall);
      result.failure =
          waitedOut && f.failure != FetchFailure::refused ? FetchFailure::timedOut : f.failure;
      result.detail = result.failure == FetchFailure::timedOut
                          ? "no data received for " + std::to_string(stall) + " ms"
                          : f.detail;
      return result;
    }

    const long status = queryStatus(req.get());
    const TextList lines = headerLinesOf(req.get());
    result.httpStatus = status;
    // WinINet takes bytes that are no HTTP for an old-style reply without headers.
    if (lines.empty() || !startsWithNoCase(lines.front(), "http/1.")) {
      result.failure = FetchFailure::malformed;
      result.detail = "the reply is not HTTP";
      return result;
    }
    size_t headerBytes = 0;
    for (const Text& line : lines) headerBytes += line.size() + 2;
    if (headerBytes > limits.maxBodyBytes) {
      result.failure = FetchFailure::tooLarge;
      result.detail =
          "response headers larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
      return result;
    }

    if (request.followRedirects && isRedirect(status)) {
      const auto location = headerValue(lines, "Location");
      if (location && !trimText(*location).empty()) {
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

    // The body, to its end or to a limit.
    Bytes body;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      setTimeout(req.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, within(stall, deadline));
      DWORD got = 0;
      const Clock::time_point asked = Clock::now();
      if (!InternetReadFile(req.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
        const Failure f = classify(GetLastError(), true);
        const bool waitedOut =
            Clock::now() >= deadline || Clock::now() - asked >= std::chrono::milliseconds(stall);
        result.failure = f.failure == FetchFailure::timedOut || waitedOut ? FetchFailure::timedOut
                                                                          : FetchFailure::malformed;
        result.detail = result.failure == FetchFailure::timedOut
                            ? "no data received for " + std::to_string(stall) + " ms"
                            : f.detail;
        return result;
      }
      if (got == 0) break;
      if (body.size() + got > limits.maxBodyBytes) {
        result.failure = FetchFailure::tooLarge;
        result.detail =
            "response body larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
        return result;
      }
      body.append(buffer.data(), got);
    }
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

}  // namespace haoduan
