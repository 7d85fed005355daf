// Text operations over GBK (code page 936) byte strings.
//
// Every other subsystem handles text through these routines, and relies on
// their exact behaviour at the edges: positions are 1-based bytes, a search
// that finds nothing gives -1, positions and lengths outside a text are
// clamped, never rejected. Searches walk a text one character at a time (a
// byte >= 0x80 starts a two-byte character), so a match never starts on the
// second byte of a character; leftText/rightText/midText count raw bytes.
//
// All routines are pure and may be called from any thread at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace haoduan {

// A GBK byte string. It never holds a NUL byte (see bytesToText).
using Text = std::string;
// A counted byte string that may hold NUL bytes (a response body, embedded data).
using Bytes = std::string;
using TextList = std::vector<Text>;

// Means "every occurrence" for replaceText's count.
inline constexpr int kAllOccurrences = -1;
// Means "search the whole text" for findTextReverse's start.
inline constexpr int kWholeText = std::numeric_limits<int>::max();

int textLength(std::string_view text);
// First n bytes; the whole text when n >= length; empty when n <= 0.
Text leftText(std::string_view text, int n);
// Last n bytes; the whole text when n >= length; empty when n <= 0.
Text rightText(std::string_view text, int n);
// n bytes from 1-based start, cut at the end; empty when start < 1, start is
// beyond the last byte, or n <= 0.
Text midText(std::string_view text, int start, int n);

// Position of the first occurrence of sub at or after start (start < 1 counts
// as 1), or -1. An empty sub gives 1 when the searched stretch is not empty.
// ignoreCase folds ASCII letters only.
int findText(std::string_view text, std::string_view sub, int start = 1, bool ignoreCase = false);
// Position of the last occurrence of sub lying wholly within the first
// min(start - 1, length) bytes, or -1.
int findTextReverse(std::string_view text, std::string_view sub, int start = kWholeText,
                    bool ignoreCase = false);

// Occurrences of sub replaced left to right, never overlapping; inserted text
// is not searched again. count 0 changes nothing; a negative count means all.
Text replaceText(std::string_view text, std::string_view sub, std::string_view replacement,
                 int start, int count, bool caseSensitive);
inline Text replaceText(std::string_view text, std::string_view sub, std::string_view replacement,
                        bool caseSensitive) {
  return replaceText(text, sub, replacement, 1, kAllOccurrences, caseSensitive);
}

// Pieces between separators: a leading separator gives an empty first piece,
// two in a row an empty piece between them, a trailing one no empty last
// piece. An empty text gives no pieces; an empty separator the whole text.
TextList splitText(std::string_view text, std::string_view separator);

// Drops leading and trailing ASCII spaces and full-width spaces (A1 A1).
Text trimText(std::string_view text);
// ASCII capitals to small letters; two-byte characters copied unchanged.
Text toLower(std::string_view text);
// The decimal integer at the start (after white space, with an optional sign),
// full-width digits and signs folded to ASCII first; 0 without digits.
// Values beyond 32 bits saturate.
int textToInt(std::string_view text);
// "%.13g": whole numbers below 1e13 print as plain digits.
Text numberToText(double value);

Text joinTexts(std::initializer_list<std::string_view> parts);
template <typename... Parts>
Text joinTexts(const Parts&... parts) {
  return joinTexts({std::string_view(parts)...});
}
Bytes joinBytes(std::initializer_list<std::string_view> parts);

// Unsigned byte comparison; a proper prefix sorts first.
int compareTexts(std::string_view a, std::string_view b);
// Unsigned comparison of the first n bytes (clamped to both lengths).
int compareBytes(std::string_view a, std::string_view b, int n);

// A one-byte text of the low byte of code; code 0 gives the empty text.
Text charFromCode(int code);
Text blankText(int n);
// The bytes up to the first NUL (a Text never holds one).
Text bytesToText(std::string_view bytes);
Bytes textToBytes(std::string_view text);

int truncateToInt(double value);
double modulo(double a, double b);
inline int bitwiseOr(std::initializer_list<int> values) {
  int r = 0;
  for (int v : values) r |= v;
  return r;
}
template <typename TList>
int listCount(const TList& list) {
  return static_cast<int>(list.size());
}

// The folder holding the running program file, as GBK text, without a
// trailing separator (the file-system root gives the empty text).
Text getRunDirectory();
// The separator callers append to a folder: "/" here, "\" on Windows.
const Text& pathSeparator();

// Text before the first separator; empty when there is none.
Text textLeftOfFirst(std::string_view text, std::string_view separator);
// Text after the last separator; empty when there is none.
Text textRightOfLast(std::string_view text, std::string_view separator);
// Text between the first startMarker and the next endMarker after it; empty
// when either is missing. "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
// Trimmed text after the first ":"; empty without a colon.
Text textAfterColon(std::string_view text);

}  // namespace haoduan
