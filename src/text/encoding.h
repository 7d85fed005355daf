// Conversions between GBK (code page 936) texts and UTF-8: over iconv on
// Linux, over the code-page functions of Windows there (one backend each).
//
// They sit where GBK meets UTF-8: Chinese literals in the sources (written
// in UTF-8), the regex engine, web pages, the windows' widgets, file names,
// the command line, the segment data and the engines' reasons (UTF-8). A malformed sequence and a
// character the target cannot hold each become "?", and the conversion goes on; the only exceptions
// are running out of memory and, with iconv, a system without the GBK converter
// (std::runtime_error).
//
// Thread-safe: no call shares conversion state with another thread (the iconv
// backend keeps one converter per thread, made on the thread's first call and
// reset after every bad sequence).
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace haoduan {

// UTF-8 bytes to a GBK byte string (NUL bytes are carried through).
Text utf8ToGbk(std::string_view utf8);
// GBK bytes to UTF-8 (NUL bytes are carried through).
std::string gbkToUtf8(std::string_view gbk);

// A Chinese literal, written in UTF-8 in the source, as GBK text. Callers keep
// the result in a function-local static so each literal converts once.
inline Text gbk(std::string_view utf8Literal) {
  return utf8ToGbk(utf8Literal);
}

// Whether GBK can spell this UTF-8 text exactly (the jobs name files in GBK:
// a path it cannot spell would name another file, or none).
inline bool gbkCanSpell(std::string_view utf8) {
  return gbkToUtf8(utf8ToGbk(utf8)) == utf8;
}

}  // namespace haoduan
