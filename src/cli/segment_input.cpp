#include "cli/segment_input.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/input_file.h"
#include "cli/utf16_input.h"
#include "numbers/segment_tokens.h"
#include "numbers/write_status.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

std::string readReason(int err) {
  return gbkToUtf8(fileReadErrorReason(err));
}

// Turns a stream of chunks into members, by the box's token rule read as
// UTF-8: a segment as its ASCII digits, any other word in GBK, as the box
// holds it.
class MemberSplitter {
 public:
  explicit MemberSplitter(std::string source)
      : source_(std::move(source)),
        tokens_(TokenEncoding::utf8, [this](const SegmentToken& t) { take(t); }) {}
  MemberSplitter(const MemberSplitter&) = delete;  // the reader calls back into this one
  MemberSplitter& operator=(const MemberSplitter&) = delete;

  void feed(const char* p, size_t n) {
    if (const void* nul = std::memchr(p, '\0', n)) refuseNul(p, static_cast<const char*>(nul) - p);
    // Where the lines are, only for the message a NUL byte would bring.
    line_ += static_cast<uint64_t>(std::count(p, p + n, '\n'));
    const auto end = std::make_reverse_iterator(p);
    const auto lastBreak = std::find(std::make_reverse_iterator(p + n), end, '\n');
    column_ = lastBreak == end
                  ? column_ + n
                  : static_cast<uint64_t>(lastBreak - std::make_reverse_iterator(p + n));
    tokens_.feed(std::string_view(p, n));
  }
  void reserveBytes(size_t n) { members_.reserveBytes(n); }
  PackedSegments finish() {
    tokens_.finish();
    return std::move(members_);
  }

 private:
  void take(const SegmentToken& t) {
    const std::string_view m = t.member();
    // ASCII is the same in GBK: only other words need converting.
    const bool ascii = t.segment != 0 || std::all_of(m.begin(), m.end(), [](char ch) {
                         return static_cast<unsigned char>(ch) < 0x80;
                       });
    try {
      if (ascii) {
        members_.append(m);
      } else {
        members_.append(utf8ToGbk(m));
      }
    } catch (const std::length_error&) {
      throw std::runtime_error(source_ + " 中的号码段超过了 4 GiB，请分成几个文件");
    }
  }

  [[noreturn]] void refuseNul(const char* p, size_t at) const {
    uint64_t line = line_;
    uint64_t column = column_ + at;
    for (size_t i = 0; i < at; ++i) {
      if (p[i] == '\n') {
        ++line;
        column = at - i - 1;
      }
    }
    throw std::runtime_error(source_ + " 第 " + std::to_string(line) + " 行第 " +
                             std::to_string(column + 1) +
                             " 个字节是 NUL：这不是号码段文本，没有写出任何号码");
  }

  std::string source_;
  PackedSegments members_;
  SegmentTokenReader tokens_;
  uint64_t line_ = 1;    // the line the next byte is on
  uint64_t column_ = 0;  // bytes before it on that line
};

}  // namespace

void readChunks(const std::string& name, std::istream& in, const char* what,
                const std::function<bool(const char*, size_t)>& feed,
                const std::function<void(size_t)>& sizeHint, const CliInterrupt* stop) {
  const auto checkStop = [&] {
    if (stop != nullptr && stop->signalled()) throw InputInterrupted{stop->exitCode()};
  };
  char buf[65536];
  // UTF-16 with a byte-order mark (Windows PowerShell's >) arrives as UTF-8.
  Utf16Input decoded(feed);
  if (name == "-") {
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      checkStop();
      if (!decoded.feed(buf, static_cast<size_t>(in.gcount()))) return;
    }
    // A signal ends the standard input early: that is no end of the list.
    checkStop();
    if (in.bad()) throw std::runtime_error("无法读取标准输入");
    decoded.finish();
    return;
  }
  InputFile file(name);
  const auto failed = [&] {
    return std::runtime_error(std::string("无法读取") + what + " " + name + "：" +
                              readReason(file.error()));
  };
  if (!file.isOpen()) throw failed();
  if (sizeHint) {
    if (const auto bytes = file.size(); bytes && *bytes > 0) sizeHint(static_cast<size_t>(*bytes));
  }
  for (;;) {
    checkStop();
    const std::ptrdiff_t r = file.read(buf, sizeof buf);
    checkStop();
    if (r < 0 && file.error() == EINTR) continue;
    if (r < 0) throw failed();
    if (r == 0) {
      decoded.finish();
      return;
    }
    if (!decoded.feed(buf, static_cast<size_t>(r))) return;
  }
}

PackedSegments readSegmentListFile(const std::string& name, std::istream& in,
                                   const CliInterrupt* stop) {
  MemberSplitter splitter(name == "-" ? std::string("标准输入") : "号码段文件 " + name);
  readChunks(
      name, in, "号码段文件",
      [&](const char* p, size_t n) {
        splitter.feed(p, n);
        return true;
      },
      // The members take at most the file's bytes: one allocation, no doubling.
      [&](size_t bytes) { splitter.reserveBytes(bytes); }, stop);
  return splitter.finish();
}

}  // namespace haoduan::cli
