// How text the user gives is read as segments: the one token rule behind
// 编辑框2 (GBK) and the command line's segment files and standard input
// (UTF-8).
//
// Tokens are separated by white space: ASCII white space (space, tab, CR, LF,
// VT, FF), the full-width space U+3000 and, in UTF-8, U+2028 and U+2029; any
// run of them is one separator. A token made of ASCII and full-width digits
// (０-９, what Chinese input methods type) that spells a seven-digit mobile
// segment is that segment; its member is the seven ASCII digits, so lists,
// filters and writers never see the full-width spelling. Any other token is
// kept as it stands.
//
// GBK is read character by character (a lead byte 81-FE with a trail byte
// 40-FE other than 7F is one character; any other byte stands alone), so
// the bytes of the full-width space or a digit inside another character
// never count. UTF-8 needs no such care: the sequences looked for cannot
// start inside another character. A UTF-8 byte-order mark at the very start
// of the input is skipped.
//
// Pure; any thread. A SegmentTokenReader belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace haoduan {

enum class TokenEncoding : std::uint8_t { gbk, utf8 };

struct SegmentToken {
  std::string_view text;      // as it stands in the input; never empty
  std::uint32_t segment = 0;  // the mobile segment it spells, or 0

  // What a list of members holds for the token: a segment's seven ASCII
  // digits, anything else as it stands. A view into `text` or into
  // segmentDigits().
  std::string_view member() const;
};

// The mobile segment (1300000 to 1999999) a single token spells in ASCII
// and/or full-width digits, or 0 when it spells none.
std::uint32_t segmentOfToken(std::string_view token, TokenEncoding encoding);

// The seven ASCII digits of a mobile segment, as a view that stays valid for
// the life of the process (made once per 10000 segments on first use).
// Precondition: segment is a mobile segment.
std::string_view segmentDigits(std::uint32_t segment);

using SegmentTokenSink = std::function<void(const SegmentToken&)>;

// The tokens of a whole text, in order. Every token's text is a view into
// `text`.
void readSegmentTokens(std::string_view text, TokenEncoding encoding,
                       const SegmentTokenSink& onToken);

// Whether the text's last character separates tokens (false for an empty
// text): an append after it cannot glue onto a token.
bool endsInTokenSpace(std::string_view text, TokenEncoding encoding);

// Reads a stream handed over in pieces of any size: a token or a character
// cut by the edge of a piece is kept until its end arrives, so the tokens
// are the same however the input is cut. A token's text is valid only
// during the call that hands it over.
class SegmentTokenReader {
 public:
  SegmentTokenReader(TokenEncoding encoding, SegmentTokenSink onToken);

  // The next bytes of the input.
  void feed(std::string_view bytes);
  // The end of the input: the last token goes out (a character cut short
  // by the end stays in it as bytes).
  void finish();

 private:
  friend void readSegmentTokens(std::string_view, TokenEncoding, const SegmentTokenSink&);
  // Reads the bytes; `last`: they end the input, so nothing is held back.
  void scan(const char* p, std::size_t n, bool last);
  void emit(std::string_view token);

  TokenEncoding encoding_;
  SegmentTokenSink onToken_;
  std::string carry_;  // the token so far, when it began in an earlier piece
  char held_[2] = {};  // the start of a character the piece cut off
  std::size_t heldN_ = 0;
  bool atStart_ = true;  // nothing read yet (a byte-order mark may come)
};

}  // namespace haoduan
