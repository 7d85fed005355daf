// Lines out of bytes that arrive in chunks of any size (a file read piece by
// piece, standard input as it comes): the one reader of line-based lists,
// opt-out files and lookup input alike.
//
// A line ends at LF; the LF is not part of it, and a CR before it is left to
// the caller. No line is held longer than kLongestLine + 1 bytes, so an input
// without line breaks cannot fill the memory: a longer line is handed over
// cut to that length, which tells the caller it was too long, wherever the
// chunks happened to end.
//
// One thread per object.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace haoduan {

class LineReader {
 public:
  // Longer than any line a number list holds.
  static constexpr size_t kLongestLine = 4096;

  // Calls onLine(std::string_view line) for each line the chunk completes,
  // in order; a false from onLine stops the reading there, and feed returns
  // false.
  template <typename OnLine>
  bool feed(std::string_view chunk, OnLine&& onLine) {
    while (!chunk.empty()) {
      const void* nl = std::memchr(chunk.data(), '\n', chunk.size());
      const size_t n = nl == nullptr
                           ? chunk.size()
                           : static_cast<size_t>(static_cast<const char*>(nl) - chunk.data());
      bool more = true;
      if (nl != nullptr && pending_.empty()) {
        more = onLine(chunk.substr(0, std::min(n, kLongestLine + 1)));
      } else {
        pending_.append(chunk.substr(0, std::min(n, kLongestLine + 1 - pending_.size())));
        if (nl != nullptr) more = takePending(onLine);
      }
      if (!more) return false;
      chunk.remove_prefix(nl == nullptr ? n : n + 1);
    }
    return true;
  }

  // The end of the input: the last line, when it lacks its LF and is not
  // empty, goes to onLine. Returns what onLine returned, else true.
  template <typename OnLine>
  bool finish(OnLine&& onLine) {
    return pending_.empty() || takePending(onLine);
  }

 private:
  template <typename OnLine>
  bool takePending(OnLine& onLine) {
    const bool more = onLine(std::string_view(pending_));
    pending_.clear();
    return more;
  }

  std::string pending_;  // a line split between chunks (at most its start)
};

}  // namespace haoduan
