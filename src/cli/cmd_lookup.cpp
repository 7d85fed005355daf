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

}  // namespace

int lookupNumbers(const std::vector<std::string>& numbers, CommandIo& io, bool longForm) {
  for (const std::string& number : numbers) {
    // An empty argument is a slip of the shell (an unset variable), not a
    // line to answer with a blank.
    if (trimAsciiSpace(number).empty()) {
      throw UsageError("lookup 的号码是空的：给出号码，或写 - 从标准输入读");
    }
  }
  StreamSink sink(io.out, io.env.standardOutputError);
  LookupStream stream(sink, longForm);
  std::vector<char> chunk(size_t{1} << 20);
  for (const std::string& number : numbers) {
    if (stream.error() != 0) break;  // nowhere to write: stop reading too
    if (number != "-") {
      stream.feed(number);
      stream.feed("\n");
      continue;
    }
    char last = '\n';
    // peek waits for the first byte; readsome then takes what has arrived,
    // so answers to typed or piped lines come without waiting for more.
    while (io.in.peek() != std::istream::traits_type::eof()) {
      if (interrupted(io)) break;
      const size_t n = static_cast<size_t>(
          io.in.readsome(chunk.data(), static_cast<std::streamsize>(chunk.size())));
      if (n == 0) continue;
      if (!stream.feed(std::string_view(chunk.data(), n))) break;
      last = chunk[n - 1];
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
    // The input's last line may lack its line break; the next number starts
    // anew. (After a CR the LF only completes its line end.)
    if (last != '\n') stream.feed("\n");
  }
  const bool written = stream.finish() && sink.close() == 0;
  if (!written) {
    io.err << "haoduan: " << standardOutputFailure(io.env) << "\n";
    return kExitFailure;
  }
  if (stream.malformed() > 0) {
    io.err << "haoduan: 有 " << stream.malformed() << " 行不是号码（输出中标有“错误”）\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace haoduan::cli
