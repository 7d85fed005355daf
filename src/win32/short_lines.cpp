#include "win32/short_lines.h"

namespace haoduan::win32 {
namespace {

// The length of the white space at text[at], 0 when none starts there: an
// ASCII space, tab, CR or LF, or the full-width space (A1 A1).
size_t whiteAt(std::string_view text, size_t at) {
  const char c = text[at];
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 1;
  if (c == '\xA1' && at + 1 < text.size() && text[at + 1] == '\xA1') return 2;
  return 0;
}

// The length of the character at text[at]: a byte >= 0x80 starts two.
size_t characterAt(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

Text shortLines(std::string_view text, int onLine) {
  Text out;
  out.reserve(text.size() + text.size() / 40);
  int count = onLine;
  size_t at = 0;
  while (at < text.size()) {
    if (const size_t white = whiteAt(text, at)) {
      if (text[at] == '\n') count = 0;
      out.appendBytes(text.substr(at, white));
      at += white;
      continue;
    }
    while (at < text.size() && whiteAt(text, at) == 0) {
      const size_t n = characterAt(text, at);
      out.appendBytes(text.substr(at, n));
      at += n;
    }
    if (++count >= kSegmentsPerLine && at < text.size() && text[at] == ' ') {
      out += "\r\n";
      ++at;
      count = 0;
    }
  }
  return out;
}

int segmentsOnLastLine(std::string_view text) {
  const size_t lineFeed = text.rfind('\n');
  const std::string_view line =
      lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1);
  int count = 0;
  bool inSegment = false;
  size_t at = 0;
  while (at < line.size()) {
    if (const size_t white = whiteAt(line, at)) {
      inSegment = false;
      at += white;
      continue;
    }
    if (!inSegment) ++count;
    inSegment = true;
    at += characterAt(line, at);
  }
  return count;
}

}  // namespace haoduan::win32
