// What the context menu of 编辑框2 does, for both windows: the filters that
// rewrite the box's segment text, the number lookup of its dialog, and the
// texts of 号段数据 and 关于. The windows only show menus and dialogs and put
// the results into their controls.
//
// Every text in and out is GBK. A filter reads the box's members at any run
// of ASCII white space (the harvest separates them by one space; a user may
// have typed line breaks) and writes the members it keeps back in the
// harvest's own form: each followed by one space. The box's text is the
// record of the segments, so the window rebuilds SegmentList from the new
// text exactly as a harvest does.
//
// Pure apart from reading the segment data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace haoduan {

// The entries of 只保留运营商.
enum class MenuCarrier { mobile, unicom, telecom, broadnet, virtualOperators };

// A filter's outcome: the box's new text and what to tell the user.
struct SegmentBoxEdit {
  Text text;
  std::size_t kept = 0;
  std::size_t removed = 0;
  // "可以生成：N个号码！" (N = kept x 10000, as the harvest counts) and a
  // line saying how many segments were removed.
  Text message;
};

// Keeps the segments of one carrier: 移动, 联通, 电信 and 广电 their own
// segments (not those of the virtual operators on their networks), 虚拟运营商
// the segments of every virtual operator. A member that is not a seven-digit
// segment belongs to no carrier and goes.
SegmentBoxEdit keepCarrier(const Text& boxText, MenuCarrier which);

// Drops every member that appeared before; the first of each stays.
SegmentBoxEdit removeDuplicateSegments(const Text& boxText);

// Keeps the segments that start with one of the prefixes in prefixInput (3 to
// 7 digits each, separated by commas, 、 or white space). False with the
// reason (GBK) in *reason for an empty or bad list; *out is then unchanged.
bool keepPrefixes(const Text& boxText, const Text& prefixInput, SegmentBoxEdit* out, Text* reason);

// One answer line per input line, so the answers can be pasted beside the
// numbers: the number as given, province, city and carrier, tab-separated;
// the number and "错误：" with the reason for a line that is not a number; an
// empty line for a blank one. Lines end as the input's do (CR LF when its
// first line break is CR LF, as in a Windows edit box; else LF).
Text lookupNumbersText(const Text& numbersInput);

// The segment data in use: its month, how many segments and cities it has,
// and whether it is built in or imported (with the file it came from).
Text segmentDataSummaryText();

// 关于: program version, the segment data in use, the licence, and where
// number files go when 保存路径 is empty (defaultFolder, GBK).
Text aboutText(const Text& defaultFolder);

// The segment's group in 只保留运营商 (the segment data's carrier, with
// virtual operators apart from their networks); false for a segment in none
// of the five.
bool menuCarrierOfSegment(std::uint32_t segment, MenuCarrier* out);

}  // namespace haoduan
