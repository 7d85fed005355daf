// Segments and paths the user hands the command line.
#pragma once

#include <istream>
#include <string>

#include "numbers/segment_list.h"
#include "text/text.h"

namespace haoduan::cli {

// A UTF-8 path as the GBK text the core builds file names from; refused
// (UsageError) when GBK cannot hold it, since the file would land under
// another name. `what` names the path in the message.
Text gbkPath(const std::string& utf8, const char* what);

// The members of a segment file (or of `in` for "-"): words separated by any
// white space, so one per line and one per space both work; a UTF-8 byte-order
// mark is skipped. Read piece by piece into a packed list, so memory follows
// the members, not the file. Throws std::runtime_error with the reason when
// it cannot be read, or where it holds a NUL byte (no segment has one: the
// file is not a text of segments), naming the line and column.
PackedSegments readSegmentFile(const std::string& name, std::istream& in);

}  // namespace haoduan::cli
