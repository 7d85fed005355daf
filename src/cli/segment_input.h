// Segments and paths the user hands the command line.
#pragma once

#include <functional>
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
// mark is skipped. Read piece by piece, so memory follows the members, not the
// file. Throws std::runtime_error with the reason when it cannot be read.
SegmentList readSegmentFile(const std::string& name, std::istream& in);

// Hands a file (or `in` for "-") to feed piece by piece until feed returns
// false or the input ends. Throws std::runtime_error naming the file as
// `what` ("号码段文件") when it cannot be read.
void readChunks(const std::string& name, std::istream& in, const char* what,
                const std::function<bool(const char*, size_t)>& feed);

}  // namespace haoduan::cli
