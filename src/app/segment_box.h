// How 编辑框2's text is read as segments: the one rule behind 生成, the
// harvest's count and the menu's filters, in both windows.
//
// The box is white-space separated tokens: spaces, tabs, line breaks (CR,
// LF, CR LF) and the full-width space all separate, and any run of them is
// one separator, so segments pasted one per line, or typed with a line break
// between them, read as they look. A token is a segment only when it is a
// seven-digit mobile segment (numbers/segment_facts.h); anything else is
// counted and shown, never written.
//
// Pure; any thread. Texts are GBK.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "numbers/segment_list.h"
#include "text/text.h"

namespace haoduan {

// The tokens of the box, in order, empty ones never included. A two-byte
// GBK character is never cut, so the full-width space is found only where
// it is a character of its own.
std::vector<std::string_view> boxTokens(const Text& boxText);

// The box read as segments.
struct BoxSegments {
  SegmentList segments;    // the segments, in box order (repeats kept)
  std::size_t others = 0;  // tokens that are not segments
  Text firstOther;         // the first of them, shortened for a message

  // "另有 N 项不是 7 位的手机号码段（13x 到 19x），<verb>，第一项是“abc…”。"
  // or empty when every token is a segment; `verb` is "没有写出" or
  // "生成时不会写出".
  Text othersLine(const char* verbUtf8) const;
};
BoxSegments readSegmentBox(const Text& boxText);

// White space to the box (a UTF-16 unit, as both windows hold their text):
// what separates two tokens.
bool isBoxSpace(char16_t c);

// Whether an append after a box whose last character is `last` (0 for an
// empty box) needs one space first, so that the new text never glues onto
// a token already there.
inline bool appendNeedsSpace(char16_t last) {
  return last != 0 && !isBoxSpace(last);
}
// The same for a box held as GBK text.
bool appendNeedsSpace(const Text& boxText);

}  // namespace haoduan
