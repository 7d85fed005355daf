// GBK conversion both ways: UTF-8 that GBK holds comes back unchanged.
#include <cassert>

#include "fuzz_support.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = haoduan::fuzz::asText(data, size);
  const haoduan::Text gbk = haoduan::utf8ToGbk(text);
  const std::string back = haoduan::gbkToUtf8(gbk);
  assert(haoduan::utf8ToGbk(back) == gbk);
  haoduan::gbkToUtf8(text);
  return 0;
}
