// The list options of segments and generate read into what the engines take:
// the segment filter, the mask, the format and the contact name. Every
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
  Text contactName;  // GBK
  bool exclude = false;
};

ListChoices readListChoices(const JobOptions& o, bool isGenerate);

// Only whole segments as text into one destination: the window's own format
// and writer, byte for byte.
bool inWindowFormat(const JobOptions& o, const ListChoices& c);

// "筛选后留下 N 个号码段（去掉运营商不符 a 个，……）" for the filters in use.
std::string filterSummary(const SegmentFilter& filter, const FilterCounts& counts);

}  // namespace haoduan::cli
