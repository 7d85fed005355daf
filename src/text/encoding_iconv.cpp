// GBK <-> UTF-8 over iconv ("CP936"), for systems with a C library that has it.
#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "text/encoding.h"
#include "text/encoding_rules.h"

namespace haoduan {
namespace {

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
  return Text(conv.run(utf8, [](const unsigned char* p, size_t left) {
    size_t n = encoding_rules::utf8SequenceLength(p, left);
    return n == 0 ? size_t{1} : n;
  }));
}

std::string gbkToUtf8(std::string_view gbk) {
  if (gbk.empty()) return std::string();
  thread_local Converter conv("UTF-8", "CP936");
  return conv.run(gbk, encoding_rules::gbkSequenceLength);
}

}  // namespace haoduan
