#include "cli/stream_sink.h"

#include <errno.h>

#include "cli/commands.h"
#include "numbers/write_status.h"
#include "text/encoding.h"

namespace haoduan::cli {

std::string standardOutputFailure(const CliEnvironment& env) {
  const int err = env.standardOutputError ? env.standardOutputError() : 0;
  std::string m = "写入标准输出时出错";
  if (err != 0) m += "（" + gbkToUtf8(fileErrorReason(err)) + "）";
  return m;
}

int StreamSink::failure() const {
  const int err = lastError_ ? lastError_() : 0;
  return err != 0 ? err : EIO;
}

int StreamSink::write(const char* bytes, size_t n, size_t* written) {
  // The buffer's own count says how much really went out.
  std::streamsize k = out_ ? out_.rdbuf()->sputn(bytes, static_cast<std::streamsize>(n)) : 0;
  if (k < 0) k = 0;
  if (written) *written = static_cast<size_t>(k);
  if (static_cast<size_t>(k) == n) return 0;
  out_.setstate(std::ios::badbit);
  return failure();
}

int StreamSink::cutBack(uint64_t) {
  return ESPIPE;
}

int StreamSink::close() {
  out_.flush();
  return out_ ? 0 : failure();
}

}  // namespace haoduan::cli
