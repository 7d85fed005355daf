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

bool parsePrefixList(std::string_view list, std::vector<std::string>* out, Text* reason) {
  static const Text emptyList = gbk("号段前缀列表是空的");
  static const Text badBefore = gbk("号段前缀“");
  static const Text badAfter = gbk("”不对：应为 3 到 7 位数字");
  std::vector<std::string> prefixes;
  for (const Text& item : listItems(list)) {
    bool digits = item.size() >= 3 && item.size() <= 7;
    for (char ch : item) digits = digits && ch >= '0' && ch <= '9';
    if (!digits) {
      *reason = joinTexts(badBefore, item, badAfter);
      return false;
    }
    prefixes.push_back(item);
  }
  if (prefixes.empty()) {
    *reason = emptyList;
    return false;
  }
  *out = std::move(prefixes);
  return true;
}

const Text& segmentSourceName(SegmentSource source) {
  static const Text site = "site";
  static const Text offline = "offline";
  return source == SegmentSource::site ? site : offline;
}

}  // namespace haoduan
