// The number-file engine: every member of a segment list expanded into its
// 10000 numbers and appended to a file or any other sink, with a report of
// what reached it and an observer told as blocks go out. No window.
#pragma once

#include <atomic>
#include <cstdint>

#include "numbers/number_block_writer.h"
#include "numbers/output_sink.h"
#include "numbers/segment_list.h"
#include "numbers/write_status.h"

namespace haoduan {

// Members written between two reports of progress (and two flushes).
inline constexpr int kMembersPerStep = 100;

// What a generation did.
struct GenerationReport {
  Text fileName;           // GBK; empty for a sink the caller named
  int64_t members = 0;     // members of the list
  int64_t written = 0;     // blocks wholly in the file
  uint64_t bytes = 0;      // bytes that reached the file and stayed there
  bool cancelled = false;  // stopped on request at a block boundary
  bool appended = false;   // the file held bytes before: the numbers went after them
  WriteStatus status;      // a file that could not be created, written or closed
  Text message;            // what the job shows: "写出完毕！" or why it stopped

  bool failed() const { return status.failed(); }
};

// Told on the writing thread as the engine goes.
class GenerationObserver {
 public:
  virtual ~GenerationObserver() = default;
  // Once, after the file was opened (or failed to open), before any block.
  virtual void started(int64_t /*members*/) {}
  // Every kMembersPerStep members, once those blocks are in the file.
  virtual void stepWritten(int64_t /*blocksDone*/) {}
};

// The name a number file gets when the user names none, without its ending:
// the folder (with its separator), then "<province>_<city>". Both the window
// (".txt") and the command line (its format's ending) name files so.
inline Text numberFileBase(const Text& folder, const Text& province, const Text& city) {
  return joinTexts(folder, province, "_", city);
}

// Appends one block per member to fileName (GBK): creates it when missing,
// never truncates it, and never writes through a symbolic link there unless
// `how` says the user named the file (see FileOpening). A failed write leaves only whole blocks
// when the file can be cut back. `cancel`, checked between blocks, stops the run with the blocks
// written so far and nothing partial.
GenerationReport writeNumberFile(const Text& fileName, SegmentsView list,
                                 GenerationObserver& observer,
                                 const std::atomic<bool>* cancel = nullptr,
                                 FileOpening how = FileOpening::appendComposed);

// The same for a file named in UTF-8 (typed on a command line: it may hold
// characters GBK lacks); the report and its message call it shownName.
GenerationReport writeNumberFileUtf8(const std::string& utf8Name, const Text& shownName,
                                     SegmentsView list, GenerationObserver& observer,
                                     const std::atomic<bool>* cancel, FileOpening how);

// The same blocks into a sink the caller opened (standard output).
GenerationReport writeNumbers(OutputSink& sink, SegmentsView list, GenerationObserver& observer,
                              const std::atomic<bool>* cancel = nullptr);

// What a finished run wrote, as both the window and the command line say it:
// "已写出 N 个号码段（M 个号码）：<file>", with "（追加在原有内容之后）" when
// the file held numbers before. GBK.
Text writtenSummaryText(const GenerationReport& report);

// The report of a run that stopped on an exception before or around the
// writing (out of memory, or anything else, which counts as a write failure).
GenerationReport generationStopped(const Text& fileName, int64_t members, bool outOfMemory);

}  // namespace haoduan
