#include <curl/curl.h>

#include "web/http_date.h"

namespace haoduan {

std::time_t parseHttpDate(const std::string& text, std::time_t now) {
  return curl_getdate(text.c_str(), &now);
}

}  // namespace haoduan
