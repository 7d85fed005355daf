// Where the records handed to one sink end, so that a write which stops
// inside a record can be cut back to the last whole one, and so that only
// records wholly in the sink are counted. Records come in runs of one size
// (a block of the number file, a line, a card), so the bookkeeping is a few
// runs however many records pass, never one entry per record.
//
// Belongs to the writer of one sink, on that writer's thread.
#pragma once

#include <cstdint>
#include <deque>

#include "numbers/output_sink.h"
#include "numbers/write_status.h"

namespace haoduan {

class WholeRecords {
 public:
  // Queues `count` records of `bytes` each after everything queued before.
  // `units` is what each counts for (0 for a file's header).
  void add(std::uint64_t bytes, std::uint64_t count, std::uint64_t units = 1);
  // Told the bytes that have reached the sink so far, in all.
  void reached(std::uint64_t bytesInSink);
  // Units of the records wholly in the sink.
  std::int64_t complete() const { return complete_; }
  // Cuts a record left partly in the sink back off, and says in *status what
  // became of it. Returns the bytes that stay in the sink.
  std::uint64_t cutPartial(OutputSink& sink, WriteStatus* status);
  // Forgets everything: a new sink.
  void reset();

 private:
  struct Run {
    std::uint64_t start;  // where its first record not yet wholly in the sink starts
    std::uint64_t bytes;
    std::uint64_t count;
    std::uint64_t units;
  };
  std::deque<Run> runs_;
  std::uint64_t queuedEnd_ = 0;
  std::uint64_t reached_ = 0;
  std::uint64_t completeEnd_ = 0;  // end of the last whole record in the sink
  std::int64_t complete_ = 0;
};

}  // namespace haoduan
