/*
 * Walks UTF-8 text leniently to count characters, find cut points and measure terminal columns,
 * and checks it strictly before echoing it in a message. nextCodePoint is the shared step of every
 * walk; it always moves at least one byte, so each loop ends.
 */
#include "text/utf8_text.h"

namespace haoduan {
namespace {

bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// East Asian Wide and Fullwidth blocks: Hangul Jamo, CJK radicals to Yi,
// Hangul syllables, CJK compatibility, vertical and small forms, full-width
// forms, and the supplementary ideographic planes.
bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

size_t utf8LeadLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

char32_t nextCodePoint(std::string_view s, size_t* i) {
  const auto lead = static_cast<unsigned char>(s[*i]);
  size_t len = utf8LeadLength(lead);
  if (*i + len > s.size()) len = 1;
  for (size_t k = 1; k < len; ++k) {
    if (!isContinuation(static_cast<unsigned char>(s[*i + k]))) len = 1;
  }
  // The mask keeps the lead's payload bits (0x1F, 0x0F, 0x07 for lengths 2 to 4): C3 A9 gives 0x03
  // << 6 | 0x29 = 0xE9.
  char32_t c = len == 1 ? lead : (lead & (0x7F >> len));
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[*i + k]) & 0x3F);
  *i += len;
  return c;
}

size_t utf8PrefixBytes(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) nextCodePoint(s, &i);
  return i;
}

size_t utf8WholeBytes(std::string_view s) {
  const size_t n = s.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    const auto b = static_cast<unsigned char>(s[n - back]);
    if (isContinuation(b)) continue;  // look further back for the lead byte
    // For a tail E4 B8, the lead E4 at back 2 announces 3 bytes, so the cut is n - 2; a lead whose
    // length equals back is whole.
    return utf8LeadLength(b) > back ? n - back : n;
  }
  return n;
}

int displayWidth(std::string_view s) {
  int width = 0;
  for (size_t i = 0; i < s.size();) width += isWide(nextCodePoint(s, &i)) ? 2 : 1;
  return width;
}

size_t bytesWithinWidth(std::string_view s, int columns) {
  size_t i = 0;
  int width = 0;
  while (i < s.size()) {
    size_t next = i;
    const int w = isWide(nextCodePoint(s, &next)) ? 2 : 1;
    // Only a character that fits is taken: at 3 columns, "中文" stops after its first character, at
    // 3 bytes.
    if (width + w > columns) break;
    width += w;
    i = next;
  }
  return i;
}

bool isStrictUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    // lo and hi bound the second byte only: E0 and F0 raise lo against overlong forms, ED lowers
    // hi against surrogates, F4 lowers hi to stop at U+10FFFF; C0, C1 and F5 up reach the else.
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xbf)) return false;
    }
    i += len;
  }
  return true;
}

std::string shortenedForMessage(std::string_view text, size_t most) {
  if (!isStrictUtf8(text)) {
    return "（不是 UTF-8 的文字，共 " + std::to_string(text.size()) + " 字节）";
  }
  const size_t keep = utf8PrefixBytes(text, most);
  std::string out;
  // The text is strict UTF-8 here, so bytes below 0x20 and 0x7F are always whole ASCII characters,
  // and replacing them byte by byte splits no sequence.
  for (char c : text.substr(0, keep)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  if (keep < text.size()) out += "…（共 " + std::to_string(text.size()) + " 字节）";
  return out;
}

}  // namespace haoduan
