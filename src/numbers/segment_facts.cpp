#include "numbers/segment_facts.h"

#include "text/encoding.h"

namespace haoduan {

bool isMobileSegment(std::string_view member) {
  if (member.size() != 7) return false;
  std::uint32_t value = 0;
  for (char c : member) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value >= kFirstMobileSegment && value <= kLastMobileSegment;
}

Text numbersToGenerateText(std::size_t segments) {
  static const Text head = gbk("可以生成：");
  static const Text tail = gbk("个号码！");
  // Counted in double precision: a box of millions of segments never wraps.
  return joinTexts(head, numberToText(static_cast<double>(segments) * kNumbersPerSegment), tail);
}

}  // namespace haoduan
