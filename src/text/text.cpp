#include "text/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "text/encoding.h"

namespace haoduan {
namespace {

inline unsigned char byteAt(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// Steps over one character: two bytes for a lead byte (>= 0x80), else one.
inline size_t charWidth(std::string_view s, size_t i) {
  return byteAt(s, i) >= 0x80 ? 2 : 1;
}

inline unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool equalAt(std::string_view text, size_t at, std::string_view sub, bool ignoreCase) {
  if (at + sub.size() > text.size()) return false;
  if (!ignoreCase) return std::memcmp(text.data() + at, sub.data(), sub.size()) == 0;
  for (size_t k = 0; k < sub.size(); ++k) {
    if (foldAscii(byteAt(text, at + k)) != foldAscii(byteAt(sub, k))) return false;
  }
  return true;
}

// Walks stretch [0, end) of text from offset `from`, character by character,
// calling onMatch(offset) at each occurrence of sub; onMatch returns false to stop.
template <typename OnMatch>
void walkOccurrences(std::string_view text, size_t from, size_t end, std::string_view sub,
                     bool ignoreCase, OnMatch onMatch) {
  size_t i = from;
  while (i < end && end - i >= sub.size()) {
    if (equalAt(text.substr(0, end), i, sub, ignoreCase)) {
      if (!onMatch(i)) return;
    }
    i += charWidth(text, i);
  }
}

bool isTrimmedSpaceAt(std::string_view s, size_t i) {
  return byteAt(s, i) == 0x20 ||
         (byteAt(s, i) == 0xA1 && i + 1 < s.size() && byteAt(s, i + 1) == 0xA1);
}

}  // namespace

int textLength(std::string_view text) {
  return static_cast<int>(text.size());
}

Text leftText(std::string_view text, int n) {
  if (n <= 0) return Text();
  return Text(text.substr(0, std::min<size_t>(static_cast<size_t>(n), text.size())));
}

Text rightText(std::string_view text, int n) {
  if (n <= 0) return Text();
  size_t k = std::min<size_t>(static_cast<size_t>(n), text.size());
  return Text(text.substr(text.size() - k));
}

int findText(std::string_view text, std::string_view sub, int start, bool ignoreCase) {
  size_t b = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (sub.empty()) return b < text.size() ? 1 : -1;
  if (b >= text.size()) return -1;
  int found = -1;
  walkOccurrences(text, b, text.size(), sub, ignoreCase, [&](size_t at) {
    found = static_cast<int>(at) + 1;
    return false;
  });
  return found;
}

int findTextReverse(std::string_view text, std::string_view sub, int start, bool ignoreCase) {
  size_t end = start <= 1 ? 0 : std::min<size_t>(static_cast<size_t>(start) - 1, text.size());
  if (sub.empty()) return end > 0 ? 1 : -1;
  int found = -1;
  walkOccurrences(text, 0, end, sub, ignoreCase, [&](size_t at) {
    found = static_cast<int>(at) + 1;
    return true;
  });
  return found;
}

Text replaceText(std::string_view text, std::string_view sub, std::string_view replacement,
                 int start, int count, bool caseSensitive) {
  size_t b = start < 1 ? 0 : static_cast<size_t>(start - 1);
  if (text.empty() || sub.empty() || b >= text.size() || count == 0) return Text(text);
  Text out(text.substr(0, b));
  out.reserve(text.size());
  size_t i = b;
  int made = 0;
  while (i < text.size() && text.size() - i >= sub.size()) {
    if (equalAt(text, i, sub, !caseSensitive)) {
      out.appendBytes(replacement);
      i += sub.size();
      if (count > 0 && ++made == count) break;
      continue;
    }
    size_t w = std::min(charWidth(text, i), text.size() - i);
    out.appendBytes(text.substr(i, w));
    i += w;
  }
  out.appendBytes(text.substr(i));
  return out;
}

TextList splitText(std::string_view text, std::string_view separator) {
  TextList list;
  if (text.empty()) return list;
  if (separator.empty()) {
    list.emplace_back(text);
    return list;
  }
  size_t pieceStart = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (equalAt(text, i, separator, false)) {
      list.emplace_back(text.substr(pieceStart, i - pieceStart));
      i += separator.size();
      pieceStart = i;
      continue;
    }
    i += charWidth(text, i);
  }
  if (pieceStart < text.size()) list.emplace_back(text.substr(pieceStart));
  return list;
}

Text trimText(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && isTrimmedSpaceAt(text, b)) b += byteAt(text, b) == 0x20 ? 1 : 2;
  // Walk forward so a trail byte A1 of another character is never mistaken for a space.
  size_t e = b;
  size_t i = b;
  while (i < text.size()) {
    if (isTrimmedSpaceAt(text, i)) {
      i += byteAt(text, i) == 0x20 ? 1 : 2;
    } else {
      i += std::min(charWidth(text, i), text.size() - i);
      e = i;
    }
  }
  return Text(text.substr(b, e - b));
}

Text toLower(std::string_view text) {
  Text out(text);
  size_t i = 0;
  while (i < out.size()) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) {
      i += 2;
      continue;
    }
    out[i] = static_cast<char>(foldAscii(c));
    ++i;
  }
  return out;
}

int textToInt(std::string_view text) {
  // Fold full-width forms to ASCII first.
  std::string folded;
  folded.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = byteAt(text, i);
    if (c >= 0x80 && i + 1 < text.size()) {
      unsigned char d = byteAt(text, i + 1);
      if (c == 0xA3 && d >= 0xA1 && d <= 0xFE) {
        folded.push_back(static_cast<char>(d - 0x80));
      } else if (c == 0xA1 && d == 0xA1) {
        folded.push_back(' ');
      } else if (c == 0xA1 && d == 0xAB) {
        folded.push_back('~');
      } else if (c == 0xA1 && (d == 0xEE || d == 0xEF)) {
        folded.push_back('*');
      } else {
        folded.push_back(static_cast<char>(c));
        folded.push_back(static_cast<char>(d));
      }
      i += 2;
      continue;
    }
    folded.push_back(static_cast<char>(c));
    ++i;
  }
  size_t i = 0;
  while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) {
    negative = folded[i] == '-';
    ++i;
  }
  long long value = 0;
  while (i < folded.size() && folded[i] >= '0' && folded[i] <= '9') {
    value = value * 10 + (folded[i] - '0');
    if (value > 2147483648LL) value = 2147483648LL;  // saturate; keeps the sum bounded
    ++i;
  }
  if (negative) value = -value;
  value = std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
  return static_cast<int>(value);
}

Text numberToText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.13g", value);
  return Text(buf);
}

Text joinTexts(std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (auto p : parts) total += p.size();
  Text out;
  out.reserve(total);
  for (auto p : parts) out.appendBytes(p);
  return out;
}

Bytes joinBytes(std::initializer_list<std::string_view> parts) {
  return std::move(joinTexts(parts)).bytes();
}

int compareTexts(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Text bytesToText(std::string_view bytes) {
  size_t nul = bytes.find('\0');
  return Text(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}

int truncateToInt(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

Text textLeftOfFirst(std::string_view text, std::string_view separator) {
  int p = findText(text, separator);
  if (p == -1) return Text();
  return leftText(text, p - 1);
}

Text textRightOfLast(std::string_view text, std::string_view separator) {
  int p = findTextReverse(text, separator);
  if (p == -1) return Text();
  return rightText(text, textLength(text) - textLength(separator) - p + 1);
}

namespace {

// n bytes from 1-based start, cut at the end; empty when start < 1, start is
// beyond the last byte, or n <= 0.
Text midText(std::string_view text, int start, int n) {
  if (start < 1 || n <= 0 || static_cast<size_t>(start) > text.size()) return Text();
  return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

}  // namespace

Text withQuoteMarks(std::string_view text) {
  static const Text quoteMarker = gbk("#引号");
  return replaceText(text, quoteMarker, "\"", true);
}

Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  const Text startM = withQuoteMarks(startMarker);
  const Text endM = withQuoteMarks(endMarker);
  int p = findText(text, startM);
  if (p != -1) p += textLength(startM);
  int q = findText(text, endM, p);
  if (p == -1 || q == -1) return Text();
  return midText(text, p, q - p);
}

Text textAfterColon(std::string_view text) {
  int p = findText(text, ":");
  if (p == -1) return Text();
  return trimText(rightText(text, textLength(text) - p));
}

}  // namespace haoduan
