#include "web/curl_api.h"
#include "web/http_date.h"

namespace haoduan {

std::time_t parseHttpDate(const std::string& text, std::time_t now) {
  // Only a response's date is read, so the library is loaded by then.
  const CurlApi* api = curlApi();
  return api == nullptr ? std::time_t{-1} : api->getdate(text.c_str(), &now);
}

}  // namespace haoduan
