// Segments and paths the user hands the command line.
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "cli/cli.h"
#include "numbers/segment_list.h"
#include "text/text.h"

namespace haoduan::cli {

// The members of a segment file (or of `in` for "-"): words separated by any
// white space, so one per line and one per space both work; a UTF-8 byte-order
// mark is skipped. Read piece by piece into a packed list, so memory follows
// the members, not the file. Throws std::runtime_error with the reason when
// it cannot be read, or where it holds a NUL byte (no segment has one: the
// file is not a text of segments), naming the line and column.
// A signal in `stop` ends the reading at once (InputInterrupted).
PackedSegments readSegmentListFile(const std::string& name, std::istream& in,
                                   const CliInterrupt* stop = nullptr);

// Thrown by the readers when a signal asked the command to stop while input
// was still being read; nothing has been written by then.
struct InputInterrupted {
  int exitCode;
};

// Hands a file (or `in` for "-") to feed piece by piece until feed returns
// false or the input ends; sizeHint, if given, first learns a file's size.
// Throws std::runtime_error naming the file as `what` ("号码段文件") when it
// cannot be read; what feed throws passes through. A signal in `stop` ends
// the reading between two pieces (InputInterrupted): a huge file or an
// endless device (/dev/zero) must not hold the program.
void readChunks(const std::string& name, std::istream& in, const char* what,
                const std::function<bool(const char*, size_t)>& feed,
                const std::function<void(size_t)>& sizeHint = {},
                const CliInterrupt* stop = nullptr);

}  // namespace haoduan::cli
