// The one writer of the number format: for one member, the 10000 lines
// member + "0000" .. member + "9999", each ending in CR LF, to any OutputSink
// (a file appended to, standard output, memory).
//
// Blocks are gathered in one buffer of fixed size and written several at a
// time, so memory stays the same whatever the number of members and however
// long a member is. For members of one length the buffer keeps its layout of
// suffixes and line ends, and only the member bytes are patched in.
//
// The writer keeps count of the blocks that reached the sink whole. At the
// first failed or short write it stops, cuts the sink back to the end of the
// last whole block when it can (so a file never ends in half a block without
// the caller knowing), and refuses further work.
//
// One writer belongs to one thread; it does not own the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "numbers/output_sink.h"
#include "numbers/whole_records.h"
#include "numbers/write_status.h"
#include "text/text.h"

namespace haoduan {

class NumberBlockWriter {
 public:
  static constexpr int kLinesPerBlock = 10000;
  static constexpr size_t kDefaultBufferBytes = size_t{1} << 20;

  // bufferBytes: the most held at once (at least 64).
  explicit NumberBlockWriter(OutputSink& sink, size_t bufferBytes = kDefaultBufferBytes);
  NumberBlockWriter(const NumberBlockWriter&) = delete;
  NumberBlockWriter& operator=(const NumberBlockWriter&) = delete;

  // Queues the block of one member; may write. False once a write has failed.
  bool add(std::string_view member);
  // Writes everything queued. False once a write has failed.
  bool flush();

  // Blocks that are wholly in the sink, and the bytes that reached it.
  int64_t completeBlocks() const { return blocks_.complete(); }
  uint64_t bytesWritten() const { return written_; }
  // Cuts off a block that is partly in the sink (a stop between two writes
  // leaves none) and refuses further work; what is queued is dropped.
  void abandon();
  bool failed() const { return status_.failed(); }
  // Why it stopped (a write failure, with what became of a block written in
  // part), or no failure.
  const WriteStatus& status() const { return status_; }

 private:
  bool addPatched(std::string_view member, size_t blockBytes);
  bool addStreamed(std::string_view member, size_t blockBytes);
  bool put(const char* bytes, size_t n);
  void buildLayout(size_t memberBytes);
  bool writeAll(const char* bytes, size_t n);
  void fail(int err);

  OutputSink& sink_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;  // bytes queued at the start of the buffer

  // Layout mode: the buffer holds `slots_` blocks laid out for members of
  // `layoutMember_` bytes; kNoLayout while it holds streamed bytes.
  static constexpr size_t kNoLayout = static_cast<size_t>(-1);
  size_t layoutMember_ = kNoLayout;
  size_t slots_ = 0;
  size_t slotsUsed_ = 0;
  std::unique_ptr<bool[]> slotPatched_;  // slot holds a member already

  uint64_t written_ = 0;  // bytes that reached the file and stayed there
  WholeRecords blocks_;
  WriteStatus status_;
};

}  // namespace haoduan
