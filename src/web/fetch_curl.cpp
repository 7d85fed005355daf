// The HTTP client over libcurl, loaded at the first fetch (curl_api.h).
#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "web/curl_api.h"
#include "web/fetch.h"
#include "web/fetch_rules.h"
#include "web/url_parts.h"
#include "web/watchdog.h"

namespace haoduan {
namespace {

using namespace fetch_rules;

using Clock = std::chrono::steady_clock;

// libcurl's functions; reached only once fetch() found the library loaded.
const CurlApi& lib() {
  return *curlApi();
}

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

// One client handle per thread and cookie mode, reused call after call so that
// its cache of live connections carries sequential requests over one
// connection. Calls that supply their own cookies use a handle whose cookie
// handling was never switched on, so no stored cookie can leak into them.
struct ThreadClients {
  CURL* withStore = nullptr;
  CURL* withoutStore = nullptr;
  ~ThreadClients() {
    if (withStore) lib().easy_cleanup(withStore);
    if (withoutStore) lib().easy_cleanup(withoutStore);
  }
  CURL* get(bool useStore) {
    CURL*& handle = useStore ? withStore : withoutStore;
    if (!handle) handle = lib().easy_init();
    return handle;
  }
};

thread_local ThreadClients threadClients;

struct SlistDeleter {
  void operator()(curl_slist* list) const { lib().slist_free_all(list); }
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
  // The stall limit and the abort flag are the watchdog's; libcurl keeps the
  // connect limit and the deadline itself as well.
  const Watchdog* watchdog = nullptr;
  std::optional<WatchdogVerdict> verdict;
  Clock::time_point start = Clock::now();
  bool connected = false;
  Clock::time_point lastActivity = start;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  const std::function<void(std::size_t, std::size_t)>* onBody = nullptr;
  size_t expected = 0;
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
  if (ex->onBody) {
    if (ex->expected == 0) ex->expected = announcedLength(ex->headerLines);
    (*ex->onBody)(ex->body.size(), ex->expected);
  }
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
  ExchangeProgress progress;
  progress.connecting = !ex->connected;
  progress.connectStart = ex->start;
  progress.lastActivity = ex->lastActivity;
  ex->verdict = ex->watchdog->check(progress, now);
  return ex->verdict ? 1 : 0;
}

// The header lines as libcurl's header list. libcurl drops a line with a blank
// value (its way of removing a header) but sends "Name;" as "Name:", so blank
// lines go in that form. The trailing blank entries keep libcurl from adding
// headers of its own: a second Accept, Expect: 100-continue before a large
// body, its default form Content-Type, and Proxy-Connection towards a proxy.
Slist headerListFor(const TextList& lines) {
  curl_slist* list = nullptr;
  auto add = [&list](const Text& line) {
    curl_slist* grown = lib().slist_append(list, line.c_str());
    if (grown) list = grown;
  };
  for (const Text& line : lines) {
    const size_t colon = line.find(':');
    if (line.find_first_not_of(" \t", colon + 1) == Text::npos) {
      add(line.substr(0, colon) + ";");
    } else {
      add(line);
    }
  }
  for (const char* name : {"Accept:", "Expect:", "Content-Type:", "Proxy-Connection:"})
    add(Text(name));
  return Slist(list);
}

// Why libcurl gave up, in the terms callers act on. Our own limits are told
// by the flags the callbacks set, since libcurl only sees a callback refusing.
FetchFailure classify(CURLcode code, const Exchange& ex, long osErrno) {
  if (ex.verdict) return ex.verdict->failure;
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

// Loads libcurl and prepares it, once: not ok, with the reason, when the
// library cannot be loaded. libcurl's global set-up is safe beside running
// threads since 7.84, the oldest library this build takes.
Status startWebAccess() {
  static std::once_flag once;
  static Status ready;
  std::call_once(once, [] {
    if (curlApi(&ready) == nullptr) return;
    lib().global_init(CURL_GLOBAL_DEFAULT);
    WebState* state = webState();
    state->cookieShare = lib().share_init();
    if (state->cookieShare) {
      lib().share_setopt(state->cookieShare, CURLSHOPT_LOCKFUNC, lockShared);
      lib().share_setopt(state->cookieShare, CURLSHOPT_UNLOCKFUNC, unlockShared);
      lib().share_setopt(state->cookieShare, CURLSHOPT_USERDATA, state);
      lib().share_setopt(state->cookieShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
  });
  return ready;
}

}  // namespace

// The library is loaded at the first fetch, not here: a process that never
// goes on the network never maps it.
void initWebAccess() {}

namespace {

// What to ask, where, and through which proxy; the handle keeps pointers to
// target, headers and errorText until the exchange ends.
void setRequestOptions(CURL* curl, const FetchRequest& request, const PreparedRequest& prepared,
                       const Text& target, curl_slist* headers, bool useStore, char* errorText) {
  lib().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  lib().easy_setopt(curl, CURLOPT_URL, target.c_str());
  lib().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  lib().easy_setopt(curl, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  lib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  lib().easy_setopt(curl, CURLOPT_USERAGENT, prepared.agent.c_str());
  lib().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib().easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  switch (request.verb) {
    case HttpVerb::post:
      lib().easy_setopt(curl, CURLOPT_POST, 1L);
      lib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
      lib().easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      break;
    case HttpVerb::head:
      lib().easy_setopt(curl, CURLOPT_NOBODY, 1L);
      break;
    case HttpVerb::get:
      lib().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
  }

  if (useStore) {
    lib().easy_setopt(curl, CURLOPT_SHARE, webState()->cookieShare);
    lib().easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // switches cookie handling on, reads no file
  }

  lib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  lib().easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(redirectLimit(request.limits)));
  const RedirectSchemes schemes = redirectSchemes(request);
  const char* redirectTo = schemes.plain ? (schemes.secure ? "http,https" : "http") : "https";
  lib().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectTo);

  // An empty proxy text also keeps libcurl from taking one from the environment;
  // an empty exception list likewise ignores no_proxy.
  lib().easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  lib().easy_setopt(curl, CURLOPT_NOPROXY, "");
  lib().easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  lib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
}

// The time limits and the callbacks that fill the exchange.
void setLimitsAndCallbacks(CURL* curl, const FetchLimits& limits, Exchange& ex) {
  lib().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, atLeastOne(limits.connectTimeoutMs));
  // The deadline libcurl keeps for the whole operation, redirects included.
  lib().easy_setopt(curl, CURLOPT_TIMEOUT_MS, atLeastOne(limits.totalTimeoutMs));
  lib().easy_setopt(curl, CURLOPT_PREREQFUNCTION, onConnected);
  lib().easy_setopt(curl, CURLOPT_PREREQDATA, &ex);
  lib().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  lib().easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
  lib().easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  lib().easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
  lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  lib().easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
}

}  // namespace

FetchResult fetch(const FetchRequest& request) {
  FetchResult result;
  if (const Status started = startWebAccess(); !started.ok()) {
    fail(result, FetchFailure::noResponse,
         "the HTTP client (libcurl) could not be loaded: " + started.reason());
    return result;
  }
  const Text& url = request.url;
  const Watchdog watchdog(request.limits, request.abort, Clock::now());
  const FetchLimits& limits = request.limits;
  std::optional<PreparedRequest> prepared = prepareRequest(request, result);
  if (!prepared) return result;

  const bool useStore = !request.cookies.has_value();
  CURL* curl = threadClients.get(useStore);
  if (!curl) {
    fail(result, FetchFailure::noResponse, "the HTTP client could not be created");
    return result;
  }
  lib().easy_reset(curl);

  const int port = urlPort(url);
  Text target = joinTexts(prepared->secure ? "https://" : "http://", urlHost(url));
  // Port 0 stands for the scheme's default.
  if (port != 0) target = joinTexts(target, ":", std::to_string(port));
  target = joinTexts(target, escapeTarget(urlPath(url)));
  const Slist headers = headerListFor(prepared->headerLines);

  Exchange ex;
  ex.maxBytes = limits.maxBodyBytes;
  ex.watchdog = &watchdog;
  if (request.onBody) ex.onBody = &request.onBody;
  char errorText[CURL_ERROR_SIZE] = {};
  setRequestOptions(curl, request, *prepared, target, headers.get(), useStore, errorText);
  setLimitsAndCallbacks(curl, limits, ex);

  const CURLcode code = lib().easy_perform(curl);
  long status = 0;
  long osErrno = 0;
  lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib().easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  // libcurl 7.88 loses the list of cookie files in curl_easy_reset; clearing
  // it first frees it. The shared store itself is untouched.
  if (useStore) lib().easy_setopt(curl, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
  // Nothing of this call may stay referenced by the handle kept for the next.
  lib().easy_reset(curl);

  result.httpStatus = status;
  if (code != CURLE_OK) {
    if (ex.verdict) {
      fail(result, ex.verdict->failure, ex.verdict->detail);
    } else if (ex.tooLarge) {
      failTooLarge(result, ex.tooLargeWhat, limits.maxBodyBytes);
    } else {
      fail(result, classify(code, ex, osErrno),
           errorText[0] ? errorText : lib().easy_strerror(code));
    }
    return result;
  }

  // libcurl takes a connection closed inside the header block for the end of
  // a body-less response; it is a response cut short.
  if (!ex.headerDone) {
    fail(result, FetchFailure::malformed, "the response ended inside its header block");
    return result;
  }
  finishResponse(result, ex.headerLines, std::move(ex.body));
  return result;
}

}  // namespace haoduan
