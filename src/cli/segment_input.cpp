#include "cli/segment_input.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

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
  void feed(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (isSpace(p[i])) {
        finishWord();
      } else {
        if (word_.empty()) wordStart_ = pos_ + i;
        word_ += p[i];
      }
    }
    pos_ += n;
  }
  SegmentList finish() {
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
    members_.push_back(utf8ToGbk(word_));
    word_.clear();
  }

  SegmentList members_;
  std::string word_;
  uint64_t pos_ = 0;        // bytes fed so far
  uint64_t wordStart_ = 0;  // where word_ began
};

}  // namespace

Text gbkPath(const std::string& utf8, const char* what) {
  Text g = utf8ToGbk(utf8);
  if (gbkToUtf8(g) != utf8) {
    throw UsageError(std::string(what) + "“" + utf8 + "”中有无法用 GBK 表示的字符");
  }
  return g;
}

void readChunks(const std::string& name, std::istream& in, const char* what,
                const std::function<bool(const char*, size_t)>& feed) {
  char buf[65536];
  if (name == "-") {
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      if (!feed(buf, static_cast<size_t>(in.gcount()))) return;
    }
    if (in.bad()) throw std::runtime_error("无法读取标准输入");
    return;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(std::string("无法读取") + what + " " + name + "：" +
                             readReason(errno));
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int e = errno;
      ::close(fd);
      throw std::runtime_error(std::string("无法读取") + what + " " + name + "：" + readReason(e));
    }
    if (r == 0 || !feed(buf, static_cast<size_t>(r))) break;
  }
  ::close(fd);
}

SegmentList readSegmentFile(const std::string& name, std::istream& in) {
  MemberSplitter splitter;
  readChunks(name, in, "号码段文件", [&](const char* p, size_t n) {
    splitter.feed(p, n);
    return true;
  });
  return splitter.finish();
}

}  // namespace haoduan::cli
