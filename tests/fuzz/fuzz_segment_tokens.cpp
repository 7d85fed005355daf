// The token rule of 编辑框2 and the segment files, read whole and in pieces
// of any size, in either encoding: the tokens must not depend on where the
// pieces end, and a segment's member is always seven ASCII digits.
#include <cassert>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "numbers/segment_facts.h"
#include "numbers/segment_tokens.h"

namespace {

using haoduan::SegmentToken;
using haoduan::TokenEncoding;

struct Read {
  std::string text;
  std::uint32_t segment;
  bool operator==(const Read&) const = default;
};

void check(const SegmentToken& t, TokenEncoding encoding) {
  assert(!t.text.empty());
  assert(t.segment == haoduan::segmentOfToken(t.text, encoding));
  if (t.segment != 0) assert(haoduan::isMobileSegment(t.member()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const haoduan::fuzz::Chunked input = haoduan::fuzz::chunked(data, size);
  const std::string_view text = input.text;
  for (TokenEncoding encoding : {TokenEncoding::gbk, TokenEncoding::utf8}) {
    std::vector<Read> whole, pieces;
    haoduan::readSegmentTokens(text, encoding, [&](const SegmentToken& t) {
      check(t, encoding);
      // Every token is a view into the text.
      assert(t.text.data() >= text.data() &&
             t.text.data() + t.text.size() <= text.data() + text.size());
      whole.push_back({std::string(t.text), t.segment});
    });
    haoduan::SegmentTokenReader reader(encoding, [&](const SegmentToken& t) {
      check(t, encoding);
      pieces.push_back({std::string(t.text), t.segment});
    });
    haoduan::fuzz::feedInPieces(text, input.chunk, [&](std::string_view piece) {
      reader.feed(piece);
      return true;
    });
    reader.finish();
    assert(whole == pieces);
    // An append after a text that ends in a separator is a token of its
    // own; after any other text it glues onto the last token.
    std::vector<Read> appended;
    haoduan::readSegmentTokens(std::string(text) + "1300000", encoding, [&](const SegmentToken& t) {
      appended.push_back({std::string(t.text), t.segment});
    });
    if (haoduan::endsInTokenSpace(text, encoding)) {
      whole.push_back({"1300000", 1300000});
      assert(appended == whole);
    } else if (!whole.empty()) {
      assert(appended.size() == whole.size() && appended.back().segment == 0);
    }
  }
  return 0;
}
