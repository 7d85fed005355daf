#include "cli/stream_sink.h"

#include <errno.h>

namespace haoduan::cli {

int StreamSink::write(const char* bytes, size_t n, size_t* written) {
  // The buffer's own count says how much really went out.
  std::streamsize k = out_ ? out_.rdbuf()->sputn(bytes, static_cast<std::streamsize>(n)) : 0;
  if (k < 0) k = 0;
  if (written) *written = static_cast<size_t>(k);
  if (static_cast<size_t>(k) == n) return 0;
  out_.setstate(std::ios::badbit);
  return EIO;
}

int StreamSink::cutBack(uint64_t) {
  return ESPIPE;
}

int StreamSink::close() {
  out_.flush();
  return out_ ? 0 : EIO;
}

}  // namespace haoduan::cli
