// The platform-free half of the GBK <-> UTF-8 conversions: how far a bad
// sequence reaches, so that every backend replaces exactly the same bytes
// with "?" and the two platforms convert every input identically.
//
// Used only by the conversion backends in this folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haoduan::encoding_rules {

// Length of the UTF-8 sequence at p as its lead byte announces it (1 to 4), or
// 0 when the lead byte cannot start one, a continuation byte is missing, or
// the input ends inside it. A sequence of that length may still be invalid
// (overlong, a surrogate, above U+10FFFF): see decodeUtf8.
size_t utf8SequenceLength(const unsigned char* p, size_t left);

// The code point of the n-byte sequence at p (n from utf8SequenceLength), or
// -1 when it is overlong, a surrogate or above U+10FFFF.
int32_t decodeUtf8(const unsigned char* p, size_t n);

// Length of the GBK character at p that cannot be converted: a lead byte
// with a trail byte in range is skipped as one unit, anything else byte by byte.
size_t gbkSequenceLength(const unsigned char* p, size_t left);

// Length of the GBK character at p when it is well formed (1 for ASCII and
// 0x80, 2 for a lead byte followed by a trail byte in range), else 0.
size_t gbkCharLength(const unsigned char* p, size_t left);

}  // namespace haoduan::encoding_rules
