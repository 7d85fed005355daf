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
#include <deque>
#include <memory>
#include <string_view>

#include "numbers/output_sink.h"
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
  int64_t completeBlocks() const { return completeBlocks_; }
  uint64_t bytesWritten() const { return written_; }
  // Cuts off a block that is partly in the sink (a stop between two writes
  // leaves none) and refuses further work; what is queued is dropped.
  void abandon();
  bool failed() const { return error_ != 0; }
  // The errno of the failure (EIO for a write that wrote nothing), 0 without one.
  int error() const { return error_; }

  // What became of a block that was only partly written when a write failed.
  enum class Tail { none, removed, left };
  Tail tail() const { return tail_; }
  // Why a partial block could not be cut off (Tail::left).
  int tailError() const { return tailError_; }

 private:
  bool addPatched(std::string_view member, size_t blockBytes);
  bool addStreamed(std::string_view member, size_t blockBytes);
  bool put(const char* bytes, size_t n);
  void buildLayout(size_t memberBytes);
  bool writeAll(const char* bytes, size_t n);
  void fail(int err);
  void cutPartialBlock();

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

  uint64_t queuedEnd_ = 0;          // bytes handed to the writer so far
  uint64_t written_ = 0;            // bytes that reached the file
  uint64_t lastCompleteEnd_ = 0;    // end of the last whole block in the file
  std::deque<uint64_t> blockEnds_;  // ends of blocks not yet wholly written
  int64_t completeBlocks_ = 0;
  int error_ = 0;
  Tail tail_ = Tail::none;
  int tailError_ = 0;
};

// The reason for a failed file operation, as GBK text for a message: plain
// words for the common cases, the system's description otherwise.
Text fileErrorReason(int err);

}  // namespace haoduan
