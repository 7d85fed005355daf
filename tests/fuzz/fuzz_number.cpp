// One number as users write it (lookup, opt-out lists), and the reason given
// for what is not one.
#include <cassert>

#include "fuzz_support.h"
#include "lists/phone_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token = haoduan::fuzz::asText(data, size);
  const haoduan::ParsedNumber n = haoduan::parseNumber(token);
  if (n.ok()) {
    assert(n.length >= 7 && n.length <= 11 && n.digits[0] == '1');
    n.segment();
  } else {
    haoduan::numberErrorReason(n, token);
  }
  return 0;
}
