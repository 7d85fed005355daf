// Numbers written to a C++ stream (standard output, or a test's string).
#pragma once

#include <functional>
#include <ostream>

#include "numbers/output_sink.h"

namespace haoduan::cli {

class StreamSink : public OutputSink {
 public:
  // lastError: why the stream's last write failed (errno-style; 0 when not
  // known), so that a full disk is called one; EIO otherwise.
  explicit StreamSink(std::ostream& out, std::function<int()> lastError = {})
      : out_(out), lastError_(std::move(lastError)) {}
  int write(const char* bytes, size_t n, size_t* written) override;
  // A stream cannot take bytes back.
  int cutBack(uint64_t) override;
  int close() override;

 private:
  int failure() const;

  std::ostream& out_;
  std::function<int()> lastError_;
};

}  // namespace haoduan::cli
