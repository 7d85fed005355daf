#include "lists/segment_filter.h"

#include <algorithm>

#include "lists/list_items.h"
#include "text/encoding.h"

namespace haoduan {

bool SegmentSieve::keep(std::string_view member) {
  if (!filter_.carriers.empty() && !filter_.carriers.contains(carrierOf(member))) {
    ++counts_.otherCarrier;
    return false;
  }
  if (!filter_.prefixes.empty() &&
      std::none_of(filter_.prefixes.begin(), filter_.prefixes.end(),
                   [&](const std::string& p) { return member.starts_with(p); })) {
    ++counts_.otherPrefix;
    return false;
  }
  if (filter_.unique && !seen_.insert(Text(member)).second) {
    ++counts_.repeated;
    return false;
  }
  ++counts_.kept;
  return true;
}

SegmentList filterSegments(const SegmentList& list, const SegmentFilter& filter,
                           FilterCounts* counts) {
  SegmentSieve sieve(filter);
  SegmentList kept;
  kept.reserve(list.size());
  for (const Text& member : list) {
    if (sieve.keep(member)) kept.push_back(member);
  }
  if (counts != nullptr) *counts = sieve.counts();
  return kept;
}

Status parsePrefixList(std::string_view list, std::vector<std::string>* out) {
  std::vector<std::string> prefixes;
  for (const Text& item : listItems(list)) {
    bool digits = item.size() >= 3 && item.size() <= 7;
    for (char ch : item) digits = digits && ch >= '0' && ch <= '9';
    if (!digits) {
      return Status::invalidArgument("号段前缀“" + gbkToUtf8(item) + "”不对：应为 3 到 7 位数字");
    }
    prefixes.push_back(item.bytes());  // ASCII digits, checked above
  }
  if (prefixes.empty()) {
    return Status::invalidArgument("号段前缀列表是空的");
  }
  *out = std::move(prefixes);
  return {};
}

}  // namespace haoduan
