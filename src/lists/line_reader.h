// Lines out of bytes that arrive in chunks of any size (a file read piece by
// piece, standard input as it comes): the one reader of line-based lists,
// opt-out files and lookup input alike.
//
// A line ends at LF, CR LF or a CR alone (files from old Macs), wherever the
// chunks happen to end; the line end is not part of the line. No line is
// held longer than kLongestLine + 1 bytes, so an input without line breaks
// cannot fill the memory: a longer line is handed over cut to that length,
// which tells the caller it was too long.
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
  // false. A line that ends in CR is handed over at once: an LF that starts
  // the next chunk belongs to it.
  template <typename OnLine>
  bool feed(std::string_view chunk, OnLine&& onLine) {
    if (afterCr_ && !chunk.empty()) {
      afterCr_ = false;
      if (chunk.front() == '\n') chunk.remove_prefix(1);
    }
    if (chunk.empty()) return true;
    // Where the next LF and the next CR are, each found once for all the
    // lines before it: a file without CR costs one search per line.
    size_t lf = find(chunk, 0, '\n');
    size_t cr = find(chunk, 0, '\r');
    size_t at = 0;
    while (at < chunk.size()) {
      if (lf < at) lf = find(chunk, at, '\n');
      if (cr < at) cr = find(chunk, at, '\r');
      const size_t end = std::min(lf, cr);
      const std::string_view piece = chunk.substr(at, end - at);
      if (end == chunk.size()) {  // the line goes on in the next chunk
        keep(piece);
        return true;
      }
      at = end + 1;
      if (end == cr) {  // a CR: with an LF right after it, one line end
        if (at == lf && lf < chunk.size()) {
          ++at;
        } else {
          afterCr_ = at == chunk.size();
        }
      }
      bool more;
      if (pending_.empty()) {
        more = onLine(piece.substr(0, std::min(piece.size(), kLongestLine + 1)));
      } else {
        keep(piece);
        more = takePending(onLine);
      }
      if (!more) return false;
    }
    return true;
  }

  // The end of the input: the last line, when it lacks its line end and is
  // not empty, goes to onLine. Returns what onLine returned, else true.
  template <typename OnLine>
  bool finish(OnLine&& onLine) {
    afterCr_ = false;
    return pending_.empty() || takePending(onLine);
  }

 private:
  // The position of c in s from `from` on, or s.size() when it is not there.
  static size_t find(std::string_view s, size_t from, char c) {
    const void* p = std::memchr(s.data() + from, c, s.size() - from);
    return p == nullptr ? s.size() : static_cast<size_t>(static_cast<const char*>(p) - s.data());
  }

  void keep(std::string_view piece) {
    pending_.append(piece.substr(0, std::min(piece.size(), kLongestLine + 1 - pending_.size())));
  }

  template <typename OnLine>
  bool takePending(OnLine& onLine) {
    const bool more = onLine(std::string_view(pending_));
    pending_.clear();
    return more;
  }

  std::string pending_;   // a line split between chunks (at most its start)
  bool afterCr_ = false;  // the last chunk ended in CR: an LF next is its partner
};

}  // namespace haoduan
