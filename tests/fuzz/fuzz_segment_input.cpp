// A segment file as the command line reads it (white-space separated words,
// a byte-order mark, NUL bytes refused).
#include <sstream>
#include <stdexcept>

#include "cli/segment_input.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in{std::string(haoduan::fuzz::asText(data, size))};
  try {
    const haoduan::PackedSegments members = haoduan::cli::readSegmentListFile("-", in);
    for (std::size_t i = 0; i < members.size(); ++i) members[i];
  } catch (const std::runtime_error&) {
    // A refused file: its reason is the message.
  }
  return 0;
}
