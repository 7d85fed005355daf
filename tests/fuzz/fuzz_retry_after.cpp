// A server's Retry-After header: seconds or an HTTP date.
#include <cassert>

#include "fuzz_support.h"
#include "web/retry_after.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto seconds = haoduan::parseRetryAfter(haoduan::fuzz::asText(data, size), 1800000000);
  if (seconds) assert(*seconds >= 0);
  return 0;
}
