// How the Win32 window holds segment text in 编辑框2: in short lines.
//
// The edit control lays a paragraph out again, measuring it from its start,
// for every line it wraps, so the cost of one paragraph grows with the square
// of its length: a harvest's text as one paragraph of thousands of segments
// kept the window thread inside the control for minutes (and as long again for
// an undo back to it). The same text in lines of a few segments costs
// milliseconds. A line break is white space between segments just as the
// space it replaces, so the box holds the same segments either way.
//
// Pure; any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace haoduan::win32 {

// Segments on one line of 编辑框2: as many as fit the box's width at any dpi
// (fifteen wrap), so no line is wrapped at all.
inline constexpr int kSegmentsPerLine = 10;

// The text (GBK) with the single space after every kSegmentsPerLine-th
// segment of a line turned into CR LF; every other byte stays. A segment is a
// run of anything but white space (space, tab, CR, LF, the full-width space);
// a line break in the text starts the count again. `onLine` is the number of
// segments already on the line the text continues (see segmentsOnLastLine).
Text shortLines(std::string_view text, int onLine = 0);

// The number of segments on the last line of text (after its last LF).
int segmentsOnLastLine(std::string_view text);

}  // namespace haoduan::win32
