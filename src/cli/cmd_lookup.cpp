// haoduan lookup: the province, city and carrier of numbers, one answer line
// per number so that the answers can be pasted beside the list.
#include "cli/commands.h"
#include "cli/stream_sink.h"
#include "lists/number_lookup.h"

namespace haoduan::cli {
namespace {

bool interrupted(const CommandIo& io) {
  return io.env.interrupt != nullptr && io.env.interrupt->signalled();
}

// Old Mac files end lines with CR alone: every CR, CR LF and LF becomes one
// LF, so each line still gets its own answer. afterCr carries a CR at the
// end of one piece over to an LF at the start of the next.
std::string_view oneLineEnd(std::string_view in, bool& afterCr, std::string& out) {
  if (!afterCr && in.find('\r') == std::string_view::npos) return in;
  out.clear();
  for (const char c : in) {
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out += afterCr ? '\n' : c;
  }
  return out;
}

}  // namespace

int lookupNumbers(const std::vector<std::string>& numbers, CommandIo& io, bool longForm) {
  StreamSink sink(io.out);
  LookupStream stream(sink, longForm);
  std::vector<char> chunk(size_t{1} << 20);
  std::string text;
  for (const std::string& number : numbers) {
    if (stream.error() != 0) break;  // nowhere to write: stop reading too
    if (number != "-") {
      stream.feed(number);
      stream.feed("\n");
      continue;
    }
    char last = '\n';
    bool afterCr = false;
    // peek waits for the first byte; readsome then takes what has arrived,
    // so answers to typed or piped lines come without waiting for more.
    while (io.in.peek() != std::istream::traits_type::eof()) {
      if (interrupted(io)) break;
      const size_t n = static_cast<size_t>(
          io.in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size())));
      if (n == 0) continue;
      const std::string_view lines = oneLineEnd(std::string_view(chunk.data(), n), afterCr, text);
      if (!lines.empty() && !stream.feed(lines)) break;
      if (!lines.empty()) last = lines.back();
    }
    if (interrupted(io)) {
      stream.finish();
      sink.close();
      io.err << "haoduan: 已中断：标准输入没有读完，已回答的行照常输出\n";
      return io.env.interrupt->exitCode();
    }
    if (io.in.bad()) {
      io.err << "haoduan: 无法读取标准输入\n";
      return kExitFailure;
    }
    // The input's last line may lack its line break; the next number starts anew.
    if (last != '\n') stream.feed("\n");
  }
  const bool written = stream.finish() && sink.close() == 0;
  if (!written) {
    io.err << "haoduan: 写入标准输出时出错\n";
    return kExitFailure;
  }
  if (stream.malformed() > 0) {
    io.err << "haoduan: 有 " << stream.malformed() << " 行不是号码（输出中标有“错误”）\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace haoduan::cli
