// An OutputSink over a string for the list tests, able to fail the way a
// full disk or a pipe does.
#pragma once

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "numbers/output_sink.h"

namespace haoduan::test {

class BufferSink : public OutputSink {
 public:
  // limit: bytes accepted before writes fail with ENOSPC. canCut: false
  // behaves like a pipe, where written bytes cannot be taken back.
  explicit BufferSink(std::string* into, size_t limit = SIZE_MAX, bool canCut = true)
      : into_(into), limit_(limit), canCut_(canCut) {}

  int write(const char* bytes, size_t n, size_t* written) override {
    const size_t room = limit_ - std::min(limit_, into_->size());
    const size_t k = std::min(n, room);
    into_->append(bytes, k);
    *written = k;
    return k == n ? 0 : ENOSPC;
  }
  int cutBack(uint64_t bytes) override {
    if (!canCut_) return ESPIPE;
    if (bytes > into_->size()) return EINVAL;
    into_->resize(into_->size() - static_cast<size_t>(bytes));
    return 0;
  }
  int close() override {
    if (closes != nullptr) ++*closes;
    return closeError;
  }

  int* closes = nullptr;  // counts the closes where the test can see them after
  int closeError = 0;

 private:
  std::string* into_;
  size_t limit_;
  bool canCut_;
};

}  // namespace haoduan::test
