// The list options of segments and generate read into what the engines take:
// the segment filter, the mask, the format, the sample and the split. Every
// mistake is a UsageError naming the option, before any work starts.
#pragma once

#include <cstdint>

#include "cli/commands.h"
#include "lists/list_writer.h"
#include "lists/number_mask.h"
#include "lists/segment_filter.h"

namespace haoduan::cli {

struct ListChoices {
  SegmentFilter filter;
  NumberMask mask;
  ListFormat format = ListFormat::txt;
  bool sample = false;
  std::uint64_t sampleCount = 0;
  bool seedGiven = false;
  std::uint64_t seed = 0;
  Text contactName;  // GBK
  std::int64_t split = 0;
  bool exclude = false;

  // Only whole segments as text into one destination: the window's own
  // format and writer, byte for byte.
  bool inWindowFormat() const {
    return mask.all() && !exclude && !sample && format == ListFormat::txt && split == 0;
  }
};

ListChoices readListChoices(const JobOptions& o, bool isGenerate);

// "N 个号码段留下（运营商不符 a 个，……）" for the filters in use.
std::string filterSummary(const SegmentFilter& filter, const FilterCounts& counts);

}  // namespace haoduan::cli
