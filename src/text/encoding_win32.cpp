// GBK <-> UTF-8 <-> UTF-16 over MultiByteToWideChar and WideCharToMultiByte
// with code page 936: Windows has no iconv.
//
// The Windows functions either stop at the first bad sequence or replace it
// in their own way, so the bad sequences are found here first (by the rules
// shared with the other backend) and only well-formed runs reach them.
#include <windows.h>

#include <climits>

#include "text/encoding.h"
#include "text/encoding_rules.h"
#include "text/wide_text.h"

namespace haoduan {
namespace {

constexpr UINT kGbk = 936;

// Converts a run of well-formed multi-byte text; false when the code page
// has no character for some of it (MB_ERR_INVALID_CHARS).
bool runToWide(UINT codePage, const char* p, size_t n, std::wstring* out) {
  while (n > 0) {
    // Pieces stay far below INT_MAX; a GBK run is cut between characters.
    size_t piece = n;
    if (piece > (1u << 28)) {
      piece = 1u << 28;
      if (codePage == kGbk) {
        size_t i = 0;
        while (i < piece) i += static_cast<unsigned char>(p[i]) >= 0x81 ? 2 : 1;
        piece = i;
      } else {
        while (piece > 0 && (static_cast<unsigned char>(p[piece]) & 0xC0) == 0x80) --piece;
      }
    }
    const int len = static_cast<int>(piece);
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, p, len, nullptr, 0);
    if (count <= 0) return false;
    const size_t used = out->size();
    out->resize(used + static_cast<size_t>(count));
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, p, len, out->data() + used, count);
    p += piece;
    n -= piece;
  }
  return true;
}

// Converts a run of UTF-16 code units that are no surrogates.
void runFromWide(UINT codePage, const wchar_t* p, size_t n, std::string* out) {
  // Best-fit mapping would turn characters GBK lacks into look-alikes ("é" to
  // "e"); such a character becomes "?" as it does on the other platform.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
  while (n > 0) {
    const size_t piece = n > (1u << 27) ? (1u << 27) : n;
    const int len = static_cast<int>(piece);
    const int count = WideCharToMultiByte(codePage, flags, p, len, nullptr, 0, fallback, nullptr);
    if (count > 0) {
      const size_t used = out->size();
      out->resize(used + static_cast<size_t>(count));
      WideCharToMultiByte(codePage, flags, p, len, out->data() + used, count, fallback, nullptr);
    }
    p += piece;
    n -= piece;
  }
}

bool isSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// UTF-16 to a multi-byte code page; a surrogate pair or a lone surrogate is
// one "?" in GBK (which has no characters beyond U+FFFF).
std::string fromWide(UINT codePage, std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * (codePage == CP_UTF8 ? 3 : 2));
  size_t runStart = 0;
  size_t i = 0;
  auto flush = [&] { runFromWide(codePage, wide.data() + runStart, i - runStart, &out); };
  while (i < wide.size()) {
    if (codePage != CP_UTF8 && isSurrogate(wide[i])) {
      flush();
      const bool pair = wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                        wide[i + 1] <= 0xDFFF;
      i += pair ? 2 : 1;
      out += '?';
      runStart = i;
      continue;
    }
    ++i;
  }
  flush();
  return out;
}

}  // namespace

std::wstring utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t runStart = 0;
  size_t i = 0;
  auto flush = [&] { runToWide(CP_UTF8, utf8.data() + runStart, i - runStart, &out); };
  while (i < utf8.size()) {
    const size_t n = encoding_rules::utf8SequenceLength(p + i, utf8.size() - i);
    if (n == 0 || encoding_rules::decodeUtf8(p + i, n) < 0) {
      flush();
      out += L'\xFFFD';
      i += n == 0 ? 1 : n;
      runStart = i;
      continue;
    }
    i += n;
  }
  flush();
  return out;
}

std::string wideToUtf8(std::wstring_view wide) {
  return fromWide(CP_UTF8, wide);
}

std::wstring gbkToWide(std::string_view gbk) {
  std::wstring out;
  out.reserve(gbk.size());
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  size_t runStart = 0;
  size_t i = 0;
  auto flush = [&] {
    if (i == runStart) return;
    const size_t before = out.size();
    if (runToWide(kGbk, gbk.data() + runStart, i - runStart, &out)) return;
    // Some pair in the run has no character: convert it one character at a
    // time so that only the bad ones become "?".
    out.resize(before);
    for (size_t k = runStart; k < i;) {
      const size_t n = encoding_rules::gbkCharLength(p + k, i - k);
      if (!runToWide(kGbk, gbk.data() + k, n, &out)) out += L'?';
      k += n;
    }
  };
  while (i < gbk.size()) {
    const size_t n = encoding_rules::gbkCharLength(p + i, gbk.size() - i);
    if (n == 0) {
      flush();
      out += L'?';
      i += encoding_rules::gbkSequenceLength(p + i, gbk.size() - i);
      runStart = i;
      continue;
    }
    i += n;
  }
  flush();
  return out;
}

Text wideToGbk(std::wstring_view wide) {
  return Text(fromWide(kGbk, wide));
}

Text utf8ToGbk(std::string_view utf8) {
  if (utf8.empty()) return Text();
  // U+FFFD (a malformed sequence) is not in GBK, so it becomes "?" there.
  return wideToGbk(utf8ToWide(utf8));
}

std::string gbkToUtf8(std::string_view gbk) {
  if (gbk.empty()) return std::string();
  return wideToUtf8(gbkToWide(gbk));
}

}  // namespace haoduan
