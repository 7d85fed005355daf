#include "numbers/output_sink.h"

#include <errno.h>

#include <algorithm>

namespace haoduan {

int MemorySink::write(const char* bytes, size_t n, size_t* written) {
  const size_t k = std::min(n, limit_ - std::min(limit_, data_.size()));
  data_.append(bytes, k);
  if (written) *written = k;
  return k == n ? 0 : ENOSPC;
}

int MemorySink::cutBack(uint64_t bytes) {
  if (bytes > data_.size()) return EINVAL;
  data_.resize(data_.size() - static_cast<size_t>(bytes));
  return 0;
}

}  // namespace haoduan
