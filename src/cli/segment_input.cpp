#include "cli/segment_input.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cli/commands.h"
#include "cli/input_file.h"
#include "cli/utf16_input.h"
#include "numbers/write_status.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

std::string readReason(int err) {
  return gbkToUtf8(fileReadErrorReason(err));
}

bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Splits a stream of chunks into members; a word cut by a chunk edge is kept
// until its end arrives.
class MemberSplitter {
 public:
  explicit MemberSplitter(std::string source) : source_(std::move(source)) {}

  void feed(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\0') {
        throw std::runtime_error(source_ + " 第 " + std::to_string(line_) + " 行第 " +
                                 std::to_string(column_ + 1) +
                                 " 个字节是 NUL：这不是号码段文本，没有写出任何号码");
      }
      if (c == '\n') {
        ++line_;
        column_ = 0;
      } else {
        ++column_;
      }
      if (isSpace(c)) {
        finishWord();
      } else {
        if (word_.empty()) wordStart_ = pos_ + i;
        word_ += c;
      }
    }
    pos_ += n;
  }
  void reserveBytes(size_t n) { members_.reserveBytes(n); }
  PackedSegments finish() {
    finishWord();
    return std::move(members_);
  }

 private:
  void finishWord() {
    if (word_.empty()) return;
    // A byte-order mark counts only at the very start of the file.
    if (wordStart_ == 0 && word_.rfind("\xEF\xBB\xBF", 0) == 0) {
      word_.erase(0, 3);
      if (word_.empty()) return;
    }
    const bool ascii = std::all_of(word_.begin(), word_.end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    // ASCII is the same in GBK: only other words need converting.
    try {
      members_.append(ascii ? Text(word_) : utf8ToGbk(word_));
    } catch (const std::length_error&) {
      throw std::runtime_error(source_ + " 中的号码段超过了 4 GiB，请分成几个文件");
    }
    word_.clear();
  }

  std::string source_;
  PackedSegments members_;
  std::string word_;
  uint64_t pos_ = 0;        // bytes fed so far
  uint64_t wordStart_ = 0;  // where word_ began
  uint64_t line_ = 1;
  uint64_t column_ = 0;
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
