#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace haoduan {
namespace {

// Length of the well-formed UTF-8 sequence at p, or 0 when it is malformed.
size_t utf8SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  size_t len = 0;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
  } else {
    return 0;
  }
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Length of the GBK character at p when it cannot be converted: a lead byte
// with a trail byte in range is skipped as one unit, anything else byte by byte.
size_t gbkSequenceLength(const unsigned char* p, size_t left) {
  if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF) {
    return 2;
  }
  return 1;
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv cannot convert between GBK and UTF-8");
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of input; on an unconvertible or malformed sequence appends
  // "?" and skips the length that skip() gives for it.
  template <typename Skip>
  std::string run(std::string_view input, Skip skip) {
    std::string out;
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t used = 0;
    while (inLeft > 0) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      size_t rc = iconv(cd_, &in, &inLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: replace the offending sequence and go on.
      size_t n = skip(reinterpret_cast<const unsigned char*>(in), inLeft);
      if (n == 0) n = 1;
      in += n;
      inLeft -= n;
      if (used == out.size()) out.resize(out.size() * 2);
      out[used++] = '?';
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

Text utf8ToGbk(std::string_view utf8) {
  if (utf8.empty()) return Text();
  // A well-formed character that GBK lacks is skipped whole; malformed bytes one at a time.
  thread_local Converter conv("CP936", "UTF-8");
  return conv.run(utf8, [](const unsigned char* p, size_t left) {
    size_t n = utf8SequenceLength(p, left);
    return n == 0 ? size_t{1} : n;
  });
}

std::string gbkToUtf8(std::string_view gbk) {
  if (gbk.empty()) return std::string();
  thread_local Converter conv("UTF-8", "CP936");
  return conv.run(gbk, gbkSequenceLength);
}

}  // namespace haoduan
