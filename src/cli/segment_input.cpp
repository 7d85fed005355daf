#include "cli/segment_input.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cli/commands.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

std::string readReason(int err) {
  switch (err) {
    case ENOENT:
      return "文件不存在";
    case EACCES:
    case EPERM:
      return "没有读取权限";
    case EISDIR:
      return "这是一个文件夹";
    default:
      return std::strerror(err);
  }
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
    members_.append(ascii ? word_ : utf8ToGbk(word_));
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

Text gbkPath(const std::string& utf8, const char* what) {
  Text g = utf8ToGbk(utf8);
  if (gbkToUtf8(g) != utf8) {
    throw UsageError(std::string(what) + "“" + utf8 + "”中有无法用 GBK 表示的字符");
  }
  return g;
}

PackedSegments readSegmentFile(const std::string& name, std::istream& in) {
  MemberSplitter splitter(name == "-" ? std::string("标准输入") : "号码段文件 " + name);
  char buf[65536];
  if (name == "-") {
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      splitter.feed(buf, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw std::runtime_error("无法读取标准输入");
    return splitter.finish();
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("无法读取号码段文件 " + name + "：" + readReason(errno));
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int e = errno;
      ::close(fd);
      throw std::runtime_error("无法读取号码段文件 " + name + "：" + readReason(e));
    }
    if (r == 0) break;
    try {
      splitter.feed(buf, static_cast<size_t>(r));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  return splitter.finish();
}

}  // namespace haoduan::cli
