// The table that make_offline_table generates at build time from
// libphonenumber's geocoding data: every place (UTF-8, as the data writes it,
// e.g. "浙江省杭州市", or "中国" where no city is known) with the ascending
// runs of consecutive seven-digit segments it describes. Places are sorted by
// their bytes; each place's runs are contiguous in kRuns. Read-only constants,
// used only by offline_segments.cpp and its diagnostics.
#pragma once

#include <cstdint>

namespace haoduan::offline_table {

struct Run {
  std::uint32_t first;  // the first segment of the run
  std::uint32_t count;  // how many consecutive segments it holds
};

struct Place {
  const char* name;  // UTF-8
  std::uint32_t firstRun;
  std::uint32_t runCount;
  std::uint32_t segmentCount;
};

extern const char kDataVersion[];
extern const Place kPlaces[];
extern const int kPlaceCount;
extern const Run kRuns[];
extern const int kRunCount;

}  // namespace haoduan::offline_table
