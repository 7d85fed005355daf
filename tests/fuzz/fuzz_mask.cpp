// A --mask pattern.
#include "fuzz_support.h"
#include "lists/number_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only parsing is run; its result and whatever it leaves in mask are dropped.
  haoduan::NumberMask mask;
  (void)haoduan::NumberMask::parse(haoduan::fuzz::asText(data, size), &mask);
  return 0;
}
