// The record output: records from an encoder laid into one buffer of fixed
// size (grown only for a single record larger than it), written to a file
// or a series of split files of at most N records each, with only whole
// records ever counted and a record cut short by a failed write cut back off
// again where the destination allows it.
//
// Files are opened as they are reached, never named ahead, so a split into
// millions of files costs no memory up front. The first file is opened by
// begin(), even for no records, so an empty list still gives its file.
//
// Belongs to one writer on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "numbers/output_sink.h"
#include "numbers/record_encoder.h"
#include "numbers/whole_records.h"
#include "numbers/write_status.h"

namespace haoduan {

class RecordOutput {
 public:
  // Opens output file number k (1-based; always 1 without a split) into
  // *sink; a failed status (its systemError() errno-style, as
  // openOutputFile gives it) when it cannot.
  using OpenFile = std::function<Status(std::int64_t k, std::unique_ptr<OutputSink>* sink)>;
  // Told after each buffer reached the destination: records wholly written.
  using Progress = std::function<void(std::int64_t written)>;

  // perFile: records per file, 0 for one file. `cancel`, checked between
  // buffers and before each new file, stops with the whole records so far.
  RecordOutput(RecordEncoder& encoder, OpenFile open, std::int64_t perFile, Progress progress,
               const std::atomic<bool>* cancel);
  ~RecordOutput();
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

  // Opens the first file. False when it cannot be opened.
  bool begin();
  // Writes the records of n endings of the encoder's current segment. False
  // after a failure or a request to stop.
  bool put(const std::uint16_t* endings, std::size_t n);
  // Writes what is buffered (whole records only, also after a stop) and
  // closes the file. False when that failed.
  bool finish();
  // Closes without writing more, after a failure.
  void abandon();

  bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }
  const WriteStatus& status() const { return status_; }
  std::int64_t written() const { return done_ + records_.complete(); }
  std::int64_t files() const { return files_; }
  // The file where it stopped (1-based); 0 without a failure.
  std::int64_t failedFile() const { return failedFile_; }

 private:
  bool nextFile();
  bool closeFile();
  bool flush();
  bool ensureCapacity(std::size_t bytes);
  void fail(WriteStatus::Stage stage, int error);

  RecordEncoder& encoder_;
  OpenFile open_;
  std::int64_t perFile_;
  Progress progress_;
  const std::atomic<bool>* cancel_;

  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::unique_ptr<OutputSink> sink_;
  std::uint64_t inSink_ = 0;  // bytes of the current file that reached it
  WholeRecords records_;      // of the current file
  std::int64_t inFile_ = 0;   // records handed to the current file
  std::int64_t done_ = 0;     // records wholly in the files closed before
  std::int64_t files_ = 0;
  std::int64_t failedFile_ = 0;
  WriteStatus status_;
};

}  // namespace haoduan
