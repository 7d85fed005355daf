// The table that make_offline_table generates at build time from the segment
// data file in data/: every distinct record (place, postcode, area code) and
// the ascending runs of consecutive segments of one record and one carrier.
// Read-only constants, used only by segment_data.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haoduan::offline_table {

struct Record {
  const char* province;  // UTF-8, as the data writes them
  const char* city;
  const char* postcode;
  const char* areaCode;
};

struct Run {
  std::uint32_t first;   // the first segment of the run
  std::uint32_t count;   // how many consecutive segments it holds
  std::uint16_t record;  // index into kRecords
  std::uint8_t carrier;  // SegmentCarrier
};

extern const int kDataYear;
extern const int kDataMonth;
extern const Record kRecords[];
extern const int kRecordCount;
extern const Run kRuns[];
extern const int kRunCount;

}  // namespace haoduan::offline_table
