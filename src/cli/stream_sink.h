// Numbers written to a C++ stream (standard output, or a test's string).
#pragma once

#include <ostream>

#include "numbers/output_sink.h"

namespace haoduan::cli {

class StreamSink : public OutputSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  int write(const char* bytes, size_t n, size_t* written) override;
  // A stream cannot take bytes back.
  int cutBack(uint64_t) override;
  int close() override;

 private:
  std::ostream& out_;
};

}  // namespace haoduan::cli
