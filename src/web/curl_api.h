// libcurl, loaded when the program first goes on the network rather than
// when it starts: a command that never fetches never maps libcurl and the
// TLS, LDAP and other libraries it pulls in. The functions are those of
// libcurl's own headers (the program is compiled against them), looked up
// in the library of the same ABI (libcurl.so.4).
//
// Linux only; internal to this folder and its tests. Any thread.
#pragma once

#include <curl/curl.h>

#include <string>

#include "text/status.h"

namespace haoduan {

struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_getdate) getdate = nullptr;
};

// The library the program uses.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loads `library` and looks up every function. notFound, with the reason
// (English, naming the library or the missing function), when it cannot be
// loaded whole; *api is then unchanged. The library stays loaded.
Status loadCurlApi(const char* library, CurlApi* api);

// kCurlLibrary, loaded on the first call; null, with the reason in *status
// when one is given, when it cannot be (every later call answers the same).
const CurlApi* curlApi(Status* status = nullptr);

}  // namespace haoduan
