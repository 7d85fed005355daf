// Segment data files a user imports (phone.dat, zdb, TSV), with small limits
// so that the fuzzer reaches past the size checks. What reads is what an
// import stores: written as phone.dat, it must read back equal, and every
// place field must be one the checks allow.
#include <cstdlib>

#include "fuzz_support.h"
#include "offline/segment_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  haoduan::SegmentFileLimits limits;
  limits.minSegments = 0;
  haoduan::SegmentTable table;
  const haoduan::Status status =
      haoduan::readSegmentFile(haoduan::fuzz::asText(data, size), &table, limits);
  if (status.ok()) {
    for (const haoduan::SegmentRecord& r : table.records) {
      for (const std::string* field : {&r.province, &r.city, &r.postcode, &r.areaCode}) {
        if (!haoduan::checkSegmentField(*field).ok()) std::abort();
      }
    }
    // A table that names no version gets one on import.
    if (table.year == 0) {
      table.year = 2025;
      table.month = 2;
    }
    haoduan::SegmentTable back;
    if (!haoduan::readPhoneDat(haoduan::writePhoneDat(table), &back, limits).ok() ||
        !(back == table)) {
      std::abort();
    }
  } else if (status.reason().size() > 4096) {
    std::abort();  // a message quotes shortened fields, never a whole file
  }
  std::string out;
  haoduan::inflateRaw(haoduan::fuzz::asText(data, size), &out, 1 << 20);
  return 0;
}
