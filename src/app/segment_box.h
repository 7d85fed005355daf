// How 编辑框2's text is read as segments: the one rule behind 生成, the
// harvest's count and the menu's filters, in both windows, over the token
// rule the command line reads its segment files with
// (numbers/segment_tokens.h).
//
// The box is white-space separated tokens: spaces, tabs, line breaks (CR,
// LF, CR LF) and the full-width space all separate, and any run of them is
// one separator, so segments pasted one per line, or typed with a line break
// between them, read as they look. A token is a segment only when it spells
// a seven-digit mobile segment (numbers/segment_facts.h) in ASCII or
// full-width digits (１３００５７１, as Chinese input methods type them),
// and is then taken as its ASCII digits; anything else is counted and shown,
// never written.
//
// Pure; any thread. Texts are GBK.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "numbers/segment_list.h"
#include "text/text.h"

namespace haoduan {

// The members of the box, in order, empty ones never included: a segment
// as its seven ASCII digits (a view that stays valid for the life of the
// process where the box spells it in full-width digits), any other token
// as it stands (a view into boxText). A two-byte GBK character is never
// cut, so the full-width space is found only where it is a character of
// its own.
std::vector<std::string_view> boxTokens(const Text& boxText);

// The box read as segments.
struct BoxSegments {
  SegmentList segments;      // the segments, ASCII, in box order (repeats kept)
  std::size_t repeated = 0;  // segments already seen earlier in the box: the
                             // distinct ones are segments.size() - repeated
  std::size_t others = 0;    // tokens that are not segments
  Text firstOther;           // the first of them, shortened for a message

  // "另有 N 项不是 7 位的手机号码段（13x 到 19x），<verb>，第一项是“abc…”。"
  // or empty when every token is a segment; `verb` is "没有写出" or
  // "生成时不会写出".
  Text othersLine(const char* verbUtf8) const;
  // "其中 N 个号码段重复（<what>），可用右键菜单的“去掉重复的号码段”去掉。"
  // or empty when no segment repeats; `what` is "生成时会重复写出" or
  // "已重复写出".
  Text repeatedLine(const char* whatUtf8) const;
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
