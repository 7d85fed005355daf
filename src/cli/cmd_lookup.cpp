// haoduan lookup: the province, city and carrier of numbers, one answer line
// per number so that the answers can be pasted beside the list.
#include "cli/commands.h"
#include "cli/stream_sink.h"
#include "lists/number_lookup.h"

namespace haoduan::cli {

int lookupNumbers(const std::vector<std::string>& numbers, CommandIo& io, bool longForm) {
  StreamSink sink(io.out);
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
    while (io.in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           io.in.gcount() > 0) {
      const size_t n = static_cast<size_t>(io.in.gcount());
      if (!stream.feed(std::string_view(chunk.data(), n))) break;
      last = chunk[n - 1];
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
