// Choosing segments before any number is written: by carrier, by leading
// digits, without repeats. Filters look at segments only, so the numbers of
// the segments they keep are written at the full speed of the number writer.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lists/carrier.h"
#include "numbers/segment_list.h"
#include "text/status.h"
#include "text/text.h"

namespace haoduan {

struct SegmentFilter {
  CarrierSet carriers;                // empty: every carrier
  std::vector<std::string> prefixes;  // empty: every segment; else any of these
  bool unique = false;                // drop a segment that appeared before

  bool empty() const { return carriers.empty() && prefixes.empty() && !unique; }
};

// What a filter did to a list.
struct FilterCounts {
  std::int64_t kept = 0;
  std::int64_t otherCarrier = 0;  // dropped: a carrier not chosen
  std::int64_t otherPrefix = 0;   // dropped: none of the prefixes
  std::int64_t repeated = 0;      // dropped: appeared before (unique only)
};

// Applies a filter to members one at a time, across as many lists as a run
// has (the cities of a province), remembering what it has seen for unique.
// The conditions hold together; repeats are judged among the members the
// other conditions keep, and the first of them stays.
class SegmentSieve {
 public:
  explicit SegmentSieve(SegmentFilter filter) : filter_(std::move(filter)) {}
  bool keep(std::string_view member);
  const FilterCounts& counts() const { return counts_; }

 private:
  SegmentFilter filter_;
  std::unordered_set<Text> seen_;
  FilterCounts counts_;
};

// The members of one list the filter keeps, in their order. counts may be null.
SegmentList filterSegments(const SegmentList& list, const SegmentFilter& filter,
                           FilterCounts* counts);

// Reads a list of prefixes (comma-separated, full-width commas and 、 too),
// each 3 to 7 digits. An empty list or a bad item is an invalid argument;
// *out is then unchanged.
Status parsePrefixList(std::string_view list, std::vector<std::string>* out);

}  // namespace haoduan
