#include "web/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace haoduan {

bool loadCurlApi(const char* library, CurlApi* api, std::string* why) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    *why = std::string("cannot load ") + library + (reason ? std::string(": ") + reason : "");
    return false;
  }
  CurlApi loaded;
  bool whole = true;
  const auto find = [&](auto& function, const char* name) {
    if (!whole) return;
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
      *why = std::string(library) + " lacks " + name;
      whole = false;
      return;
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  find(loaded.global_init, "curl_global_init");
  find(loaded.easy_init, "curl_easy_init");
  find(loaded.easy_cleanup, "curl_easy_cleanup");
  find(loaded.easy_reset, "curl_easy_reset");
  find(loaded.easy_setopt, "curl_easy_setopt");
  find(loaded.easy_perform, "curl_easy_perform");
  find(loaded.easy_getinfo, "curl_easy_getinfo");
  find(loaded.easy_strerror, "curl_easy_strerror");
  find(loaded.share_init, "curl_share_init");
  find(loaded.share_setopt, "curl_share_setopt");
  find(loaded.slist_append, "curl_slist_append");
  find(loaded.slist_free_all, "curl_slist_free_all");
  find(loaded.getdate, "curl_getdate");
  if (!whole) {
    ::dlclose(handle);
    return false;
  }
  *api = loaded;
  return true;
}

const CurlApi* curlApi(std::string* why) {
  static std::once_flag once;
  static CurlApi api;
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] { loaded = loadCurlApi(kCurlLibrary, &api, &failure); });
  if (!loaded) {
    *why = failure;
    return nullptr;
  }
  return &api;
}

}  // namespace haoduan
