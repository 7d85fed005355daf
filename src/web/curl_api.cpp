/*
 * Maps libcurl at run time and fills a table of its functions; curlApi does this once per process
 * and hands every caller the same table or the same failure. loadCurlApi fills a local table and
 * copies it out only when every lookup succeeded.
 */
#include "web/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace haoduan {

Status loadCurlApi(const char* library, CurlApi* api) {
  void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return Status::notFound(std::string("cannot load ") + library +
                            (reason ? std::string(": ") + reason : ""));
  }
  CurlApi loaded;
  Status missing;
  // After the first missing symbol the remaining lookups are skipped, so the reason names that one
  // function.
  const auto find = [&](auto& function, const char* name) {
    if (!missing.ok()) return;
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
      missing = Status::notFound(std::string(library) + " lacks " + name);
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
  if (!missing.ok()) {
    ::dlclose(handle);
    return missing;
  }
  *api = loaded;
  return Status();
}

const CurlApi* curlApi(Status* status) {
  static std::once_flag once;
  static CurlApi api;
  static Status loaded;
  // The load runs once even when threads race; its status is kept and returned to every later
  // call.
  std::call_once(once, [] { loaded = loadCurlApi(kCurlLibrary, &api); });
  if (status != nullptr) *status = loaded;
  return loaded.ok() ? &api : nullptr;
}

}  // namespace haoduan
