// The address parts the request routine uses, and the check of a user's --site.
#include <cassert>

#include "fuzz_support.h"
#include "web/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const haoduan::Text url(haoduan::fuzz::asText(data, size));
  const haoduan::Text host = haoduan::urlHost(url);
  haoduan::urlHost(url, true);
  const int port = haoduan::urlPort(url);
  const haoduan::Text path = haoduan::urlPath(url);
  assert(!path.empty());
  // An accepted site root names a host of its own and a port in range.
  if (haoduan::checkSiteRoot(url).ok()) {
    assert(!host.empty());
    assert(host.find('@') == haoduan::Text::npos);
    assert(port >= 1 && port <= 65535);
  }
  return 0;
}
