// Lookup input read in chunks of any size: the answers must not depend on
// where the chunks end.
#include <cassert>

#include "fuzz_support.h"
#include "lists/number_lookup.h"
#include "numbers/output_sink.h"

namespace {

std::string answer(std::string_view text, std::size_t chunk, bool longForm) {
  haoduan::MemorySink sink;
  haoduan::LookupStream stream(sink, longForm);
  haoduan::fuzz::feedInPieces(text, chunk,
                              [&](std::string_view piece) { return stream.feed(piece); });
  stream.finish();
  return sink.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [chunk, text] = haoduan::fuzz::chunked(data, size);
  const bool longForm = size > 0 && (data[0] & 1) != 0;
  assert(answer(text, text.size() + 1, longForm) == answer(text, chunk, longForm));
  return 0;
}
