// An opt-out list read in chunks of any size: the outcome must not depend on
// where the chunks end.
#include <cassert>

#include "fuzz_support.h"
#include "lists/exclusion_set.h"

namespace {

struct Outcome {
  bool ok;
  std::string problem;
  std::int64_t lines;
};

Outcome read(std::string_view text, std::size_t chunk) {
  haoduan::ExclusionSet set;
  haoduan::ExclusionReader reader(set);
  haoduan::fuzz::feedInPieces(text, chunk,
                              [&](std::string_view piece) { return reader.feed(piece); });
  const bool ok = reader.finish();
  return {ok, reader.status().reason(), reader.lines()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [chunk, text] = haoduan::fuzz::chunked(data, size);
  const Outcome whole = read(text, text.size() + 1);
  const Outcome pieces = read(text, chunk);
  assert(whole.ok == pieces.ok);
  assert(whole.problem == pieces.problem);
  return 0;
}
