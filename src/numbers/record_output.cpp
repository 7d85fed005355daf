#include "numbers/record_output.h"

#include <errno.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace haoduan {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

}  // namespace

RecordOutput::RecordOutput(RecordEncoder& encoder, OpenFile open, std::int64_t perFile,
                           Progress progress, const std::atomic<bool>* cancel)
    : encoder_(encoder),
      open_(std::move(open)),
      perFile_(perFile),
      progress_(std::move(progress)),
      cancel_(cancel),
      capacity_(kBufferBytes),
      buffer_(new char[capacity_]) {}

RecordOutput::~RecordOutput() {
  abandon();
}

bool RecordOutput::begin() {
  return nextFile();
}

void RecordOutput::fail(WriteStatus::Stage stage, int error) {
  if (status_.failed()) return;
  status_.fail(stage, error != 0 ? error : EIO);
  failedFile_ = files_;
}

bool RecordOutput::nextFile() {
  if (sink_ && !closeFile()) return false;
  const std::int64_t k = files_ + 1;
  const Status opened = open_(k, &sink_);
  if (!opened.ok() || !sink_) {
    fail(WriteStatus::Stage::open, opened.systemError());
    failedFile_ = k;  // the file it could not make
    return false;
  }
  files_ = k;
  inFile_ = 0;
  inSink_ = 0;
  records_.reset();
  const std::string_view header = encoder_.fileHeader();
  if (!header.empty()) {
    if (!ensureCapacity(header.size())) return false;
    std::memcpy(buffer_.get(), header.data(), header.size());
    used_ = header.size();
    records_.add(header.size(), 1, 0);
  }
  return true;
}

bool RecordOutput::ensureCapacity(std::size_t bytes) {
  if (bytes <= capacity_) return true;
  if (!flush()) return false;
  buffer_.reset();
  buffer_.reset(new char[bytes]);
  capacity_ = bytes;
  return true;
}

bool RecordOutput::put(const std::uint16_t* endings, std::size_t n) {
  if (status_.failed()) return false;
  while (n > 0) {
    if (perFile_ > 0 && inFile_ == perFile_) {
      if (cancelled() || !nextFile()) return false;
    }
    std::uint64_t k = n;
    if (perFile_ > 0)
      k = std::min<std::uint64_t>(k, static_cast<std::uint64_t>(perFile_ - inFile_));
    k = std::min<std::uint64_t>(k, encoder_.recordsOfThisSize());
    const std::size_t size = encoder_.recordBytes();
    if (!ensureCapacity(size)) return false;
    const std::size_t fit = (capacity_ - used_) / size;
    if (fit == 0) {
      // Only whole records are ever in the buffer: a stop leaves them whole.
      if (!flush() || cancelled()) return false;
      continue;
    }
    const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(fit, k));
    char* at = buffer_.get() + used_;
    [[maybe_unused]] char* end = encoder_.encode(at, endings, m);
    assert(static_cast<std::size_t>(end - at) == m * size);
    records_.add(size, m);
    used_ += m * size;
    inFile_ += static_cast<std::int64_t>(m);
    endings += m;
    n -= m;
  }
  return true;
}

bool RecordOutput::flush() {
  if (used_ == 0) return true;
  std::size_t reached = 0;
  const int error = sink_->write(buffer_.get(), used_, &reached);
  used_ = 0;
  inSink_ += reached;
  records_.reached(inSink_);
  if (error != 0) {
    fail(WriteStatus::Stage::write, error);
    inSink_ = records_.cutPartial(*sink_, &status_);
    return false;
  }
  if (progress_) progress_(written());
  return true;
}

bool RecordOutput::closeFile() {
  if (!sink_) return true;
  bool ok = flush();
  const int error = sink_->close();
  sink_.reset();
  done_ += records_.complete();
  records_.reset();
  if (ok && error != 0) {
    fail(WriteStatus::Stage::close, error);
    ok = false;
  }
  return ok;
}

bool RecordOutput::finish() {
  return closeFile();
}

void RecordOutput::abandon() {
  used_ = 0;
  if (!sink_) return;
  sink_->close();
  sink_.reset();
  done_ += records_.complete();
  records_.reset();
}

}  // namespace haoduan
