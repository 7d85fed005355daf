#include "text/encoding_rules.h"

namespace haoduan::encoding_rules {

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

int32_t decodeUtf8(const unsigned char* p, size_t n) {
  switch (n) {
    case 1:
      return p[0];
    case 2:
      return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: {
      const int32_t c = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return -1;
      return c;
    }
    case 4: {
      const int32_t c =
          ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return -1;
      return c;
    }
    default:
      return -1;
  }
}

size_t gbkSequenceLength(const unsigned char* p, size_t left) {
  if (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF) {
    return 2;
  }
  return 1;
}

size_t gbkCharLength(const unsigned char* p, size_t left) {
  if (p[0] <= 0x80) return 1;
  if (p[0] == 0xFF) return 0;
  return gbkSequenceLength(p, left) == 2 ? 2 : 0;
}

}  // namespace haoduan::encoding_rules
