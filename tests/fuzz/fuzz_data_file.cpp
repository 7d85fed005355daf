// Segment data files a user imports (phone.dat, zdb, TSV), with small limits
// so that the fuzzer reaches past the size checks.
#include "fuzz_support.h"
#include "offline/segment_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  haoduan::SegmentFileLimits limits;
  limits.minSegments = 0;
  haoduan::SegmentTable table;
  std::string error;
  haoduan::readSegmentFile(haoduan::fuzz::asText(data, size), &table, &error, limits);
  std::string out;
  haoduan::inflateRaw(haoduan::fuzz::asText(data, size), &out, 1 << 20);
  return 0;
}
