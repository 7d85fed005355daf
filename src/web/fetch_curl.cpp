// The HTTP client over libcurl.
#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "text/encoding.h"
#include "web/fetch.h"
#include "web/fetch_rules.h"
#include "web/retry_after.h"
#include "web/url_parts.h"

namespace haoduan {
namespace {

using namespace fetch_rules;

using Clock = std::chrono::steady_clock;

// The process-wide cookie store. Never destroyed: job threads are detached and
// may still hold handles that use it while the process exits.
struct WebState {
  CURLSH* cookieShare = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

WebState* webState() {
  static WebState* state = new WebState;
  return state;
}

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<WebState*>(user)->locks[data].lock();
}

void unlockShared(CURL*, curl_lock_data data, void* user) {
  static_cast<WebState*>(user)->locks[data].unlock();
}

std::once_flag initOnce;

// One client handle per thread and cookie mode, reused call after call so that
// its cache of live connections carries sequential requests over one
// connection. Calls that supply their own cookies use a handle whose cookie
// handling was never switched on, so no stored cookie can leak into them.
struct ThreadClients {
  CURL* withStore = nullptr;
  CURL* withoutStore = nullptr;
  ~ThreadClients() {
    if (withStore) curl_easy_cleanup(withStore);
    if (withoutStore) curl_easy_cleanup(withoutStore);
  }
  CURL* get(bool useStore) {
    CURL*& handle = useStore ? withStore : withoutStore;
    if (!handle) handle = curl_easy_init();
    return handle;
  }
};

thread_local ThreadClients threadClients;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What the callbacks of one exchange share.
struct Exchange {
  Bytes body;
  TextList headerLines;  // of the response being read
  bool headerDone = false;
  size_t headerBytes = 0;
  size_t maxBytes = 0;
  bool tooLarge = false;
  const char* tooLargeWhat = "";
  long stallMs = 0;
  bool connected = false;
  bool stalled = false;
  const std::atomic<bool>* abort = nullptr;
  bool aborted = false;
  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  ex->lastActivity = Clock::now();
  ex->headerBytes += n;
  if (ex->headerBytes > ex->maxBytes) {
    ex->tooLarge = true;
    ex->tooLargeWhat = "headers";
    return 0;
  }
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response (after an interim 100, a redirect or a proxy's reply):
    // only the last one's headers are kept.
    ex->headerLines.clear();
    ex->headerDone = false;
  } else if (ex->headerDone) {
    return n;  // trailers after a chunked body belong to no header block
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    ex->headerDone = true;
  } else {
    ex->headerLines.emplace_back(line);
  }
  return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  ex->lastActivity = Clock::now();
  if (ex->body.size() + n > ex->maxBytes) {
    ex->tooLarge = true;
    ex->tooLargeWhat = "body";
    return CURL_WRITEFUNC_ERROR;
  }
  ex->body.append(data, n);
  return n;
}

// Runs once the connection is up, before each request goes out: the stall
// clock starts here, so a slow connect is the connect time-out's business.
int onConnected(void* user, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(user);
  ex->connected = true;
  ex->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* ex = static_cast<Exchange*>(user);
  const auto now = Clock::now();
  if (down != ex->lastDown || up != ex->lastUp) {
    ex->lastDown = down;
    ex->lastUp = up;
    ex->lastActivity = now;
  }
  if (ex->abort != nullptr && ex->abort->load()) {
    ex->aborted = true;
    return 1;
  }
  if (!ex->connected) return 0;
  if (now - ex->lastActivity > std::chrono::milliseconds(ex->stallMs)) {
    ex->stalled = true;
    return 1;
  }
  return 0;
}

// The block as libcurl's header list. libcurl drops a line with a blank value
// (its way of removing a header) but sends "Name;" as "Name:", so blank lines
// go in that form. A piece without a colon is no header line and cannot be
// sent as one. The trailing blank entries keep libcurl from adding headers of
// its own: a second Accept, Expect: 100-continue before a large body, its
// default form Content-Type, and Proxy-Connection towards a proxy.
Slist headerListFor(const Text& block) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown) list = grown;
  };
  for (const Text& line : splitText(block, "\r\n")) {
    const size_t colon = line.find(':');
    if (colon == Text::npos || colon == 0) continue;
    if (line.find_first_not_of(" \t", colon + 1) == Text::npos) {
      add(line.substr(0, colon) + ";");
    } else {
      add(line);
    }
  }
  for (const char* name : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"}) add(name);
  return Slist(list);
}

// Why libcurl gave up, in the terms callers act on. Our own limits are told
// by the flags the callbacks set, since libcurl only sees a callback refusing.
FetchFailure classify(CURLcode code, const Exchange& ex, long osErrno) {
  if (ex.aborted) return FetchFailure::cancelled;
  if (ex.stalled) return FetchFailure::timedOut;
  if (ex.tooLarge) return FetchFailure::tooLarge;
  switch (code) {
    case CURLE_OK:
      return FetchFailure::none;
    case CURLE_URL_MALFORMAT:
      return FetchFailure::badAddress;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ECONNREFUSED ? FetchFailure::refused : FetchFailure::noResponse;
    case CURLE_OPERATION_TIMEDOUT:
      return FetchFailure::timedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return FetchFailure::tooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
      return FetchFailure::tooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
      return FetchFailure::malformed;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // After a whole response it is a redirect to a scheme we do not follow;
      // before one, bytes that are no HTTP (libcurl takes them for HTTP/0.9)
      // or an unknown HTTP version.
      return ex.headerDone ? FetchFailure::noResponse : FetchFailure::malformed;
    case CURLE_RECV_ERROR:
      // A connection reset in the middle of a response, or a bad chunk, cuts
      // it short; before any response it is a peer that never answered.
      return ex.headerBytes > 0 ? FetchFailure::malformed : FetchFailure::noResponse;
    default:
      return FetchFailure::noResponse;
  }
}

}  // namespace

void initWebAccess() {
  std::call_once(initOnce, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    WebState* state = webState();
    state->cookieShare = curl_share_init();
    if (state->cookieShare) {
      curl_share_setopt(state->cookieShare, CURLSHOPT_LOCKFUNC, lockShared);
      curl_share_setopt(state->cookieShare, CURLSHOPT_UNLOCKFUNC, unlockShared);
      curl_share_setopt(state->cookieShare, CURLSHOPT_USERDATA, state);
      curl_share_setopt(state->cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
  });
}

FetchResult fetch(const FetchRequest& request) {
  initWebAccess();
  FetchResult result;
  const Text& url = request.url;
  // A line break in the address would end the Referer line early and let the
  // address smuggle header lines of its own into the request.
  if (url.find_first_of("\r\n") != Text::npos) {
    return failedBefore(result, FetchFailure::badAddress, "the address holds a line break");
  }
  const bool secure = toLower(leftText(url, 8)) == "https://";
  const FetchLimits& limits = request.limits;

  const bool useStore = !request.cookies.has_value();
  CURL* curl = threadClients.get(useStore);
  if (!curl) {
    return failedBefore(result, FetchFailure::noResponse, "the HTTP client could not be created");
  }
  curl_easy_reset(curl);

  Text& block = result.requestHeaders;
  block = request.headers;
  const Text agent = userAgentFor(block);
  completeHeaderBlock(block, url, request.cookies);

  const int port = urlPort(url);
  Text target = joinTexts(secure ? "https://" : "http://", urlHost(url));
  // Port 0 stands for the scheme's default.
  if (port != 0) target = joinTexts(target, ":", std::to_string(port));
  target = joinTexts(target, escapeTarget(urlPath(url)));
  const Slist headers = headerListFor(block);

  Exchange ex;
  ex.maxBytes = limits.maxBodyBytes;
  ex.stallMs = atLeastOne(limits.stallTimeoutMs);
  ex.abort = request.abort;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  switch (request.verb) {
    case HttpVerb::post:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      break;
    case HttpVerb::head:
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
      break;
    case HttpVerb::get:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
  }

  if (useStore) {
    curl_easy_setopt(curl, CURLOPT_SHARE, webState()->cookieShare);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // switches cookie handling on, reads no file
  }

  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
  // Plain may move to secure; secure never falls back to plain; a proxy given
  // for a plain address must not carry a secure one.
  const char* redirectTo = secure ? "https" : (request.proxy.empty() ? "http,https" : "http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectTo);

  // An empty proxy text also keeps libcurl from taking one from the environment;
  // an empty exception list likewise ignores no_proxy.
  curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, atLeastOne(limits.connectTimeoutMs));
  // The deadline libcurl keeps for the whole operation, redirects included.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, atLeastOne(limits.totalTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  // libcurl 7.88 loses the list of cookie files in curl_easy_reset; clearing
  // it first frees it. The shared store itself is untouched.
  if (useStore) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
  // Nothing of this call may stay referenced by the handle kept for the next.
  curl_easy_reset(curl);

  result.httpStatus = status;
  if (code != CURLE_OK) {
    result.failure = classify(code, ex, osErrno);
    if (ex.stalled) {
      result.detail = "no data received for " + std::to_string(ex.stallMs) + " ms";
    } else if (ex.tooLarge) {
      result.detail = std::string("response ") + ex.tooLargeWhat + " larger than " +
                      std::to_string(limits.maxBodyBytes) + " bytes";
    } else {
      result.detail = errorText[0] ? errorText : curl_easy_strerror(code);
    }
    return result;
  }

  // libcurl takes a connection closed inside the header block for the end of
  // a body-less response; it is a response cut short.
  if (!ex.headerDone) {
    result.failure = FetchFailure::malformed;
    result.detail = "the response ended inside its header block";
    return result;
  }

  // Whatever letter case the server used, callers find the one spelling.
  result.responseHeaders =
      replaceText(joinLines(ex.headerLines), "Set-Cookie", "Set-Cookie", false);
  result.cookiesReceived = cookiesFrom(result.responseHeaders);
  if (const auto value = headerValue(ex.headerLines, "Retry-After")) {
    result.retryAfterSeconds = parseRetryAfter(*value, std::time(nullptr));
  }
  result.responded = true;
  result.body = std::move(ex.body);
  return result;
}

}  // namespace haoduan
