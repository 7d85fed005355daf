// UTF-8 text as the command line and the terminal see it: characters, where
// a character cut short ends, and the columns a terminal gives a text.
//
// The walks read any bytes without failing: a byte that starts no well-formed
// sequence counts as one character of its own, so every walk moves forward.
// (Converting to GBK has its own, strict rule for what a bad sequence is:
// see encoding.h.)
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace haoduan {

// How many bytes a sequence starting with this byte announces: 1 for ASCII,
// a stray continuation byte or a byte no sequence starts with, else 2 to 4.
size_t utf8LeadLength(unsigned char lead);

// The code point at s[*i] (i < s.size()), moving *i past it. A lead byte
// whose continuation bytes are missing is one character, its own value.
char32_t nextCodePoint(std::string_view s, size_t* i);

// Bytes taken by the first `count` characters of s (all of s when shorter).
size_t utf8PrefixBytes(std::string_view s, size_t count);

// Bytes of s up to the end of its last whole character: a character whose
// last bytes have not arrived yet stays out.
size_t utf8WholeBytes(std::string_view s);

// True when s is strict UTF-8: every sequence whole, none overlong, no
// surrogate, nothing past U+10FFFF.
bool isStrictUtf8(std::string_view s);

// A text the user or a file gave, cut for a message: its first `most`
// characters and "…（共 N 字节）" when longer. Control characters (a line
// break, ESC) are shown as '?', so that a message cannot steer the terminal
// it is printed on; a text that is not strict UTF-8 is named, not echoed.
std::string shortenedForMessage(std::string_view text, size_t most = 40);

// Columns s takes on a terminal: two for each East Asian wide or full-width
// character (Chinese characters, full-width punctuation), one for the rest.
int displayWidth(std::string_view s);

// Bytes of the longest head of s, cut between characters, that takes at
// most `columns` columns.
size_t bytesWithinWidth(std::string_view s, int columns);

}  // namespace haoduan
