// A fetched page body as the harvest reads it: decoded to GBK, then searched
// with the prefix-link and segment-link patterns.
#include "fuzz_support.h"
#include "regex/regex_matcher.h"
#include "web/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const haoduan::Text page =
      haoduan::decodePageText(haoduan::Bytes(haoduan::fuzz::asText(data, size)));
  haoduan::RegexMatcher links;
  links.create("/haoduan/\\d+/.*?.htm", page);
  for (int i = 1; i <= links.matchCount(); ++i) links.matchText(i);
  haoduan::RegexMatcher segments;
  segments.create("/haoduan/.*?/(\\d+).htm", page);
  for (int i = 1; i <= segments.matchCount(); ++i) segments.subMatchText(i, 1);
  return 0;
}
