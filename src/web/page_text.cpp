#include "web/page_text.h"

#include "text/encoding.h"

namespace haoduan {

Text decodePageText(const Bytes& body) {
  // In UTF-8 a 0x00 byte is always the character NUL and a malformed sequence
  // is skipped one byte at a time, so cutting before converting gives the same
  // text as cutting after, without converting what would be thrown away.
  const size_t nul = body.find('\0');
  return bytesToText(utf8ToGbk(std::string_view(body).substr(0, nul)));
}

}  // namespace haoduan
