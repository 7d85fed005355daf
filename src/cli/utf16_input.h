// Files the user names may come from Windows PowerShell 5.1, whose `>`
// writes UTF-16 with a byte-order mark. Utf16Input turns such input into
// UTF-8 before the readers see it; any other input passes unchanged.
//
// One thread per object.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace haoduan::cli {

class Utf16Input {
 public:
  using Sink = std::function<bool(const char*, size_t)>;
  explicit Utf16Input(Sink sink) : sink_(std::move(sink)) {}

  // The next bytes of the input; false when the sink asked to stop.
  bool feed(const char* p, size_t n);
  // The end of the input: what was held back goes out (a lone last byte or
  // half a surrogate pair as U+FFFD).
  bool finish();

 private:
  enum class Mode { undecided, bytes, littleEndian, bigEndian };
  bool decode(const char* p, size_t n, bool last);

  Sink sink_;
  Mode mode_ = Mode::undecided;
  std::string held_;            // bytes not yet decoded
  unsigned highSurrogate_ = 0;  // the first half of a pair, waiting for the second
};

}  // namespace haoduan::cli
