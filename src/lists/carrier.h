// Which carrier a mobile number or segment was allocated to, and the carrier
// names users type to choose carriers.
//
// A segment the segment data holds gets its own carrier from it, the virtual
// operators' segments inside 170, 171, 162, 165 and 167 included. Anything
// else (a segment outside the data, a prefix shorter than a segment, a
// segment the data calls 未知) is judged by its leading digits: the table is
// libphonenumber's carrier data for +86 (compiled in from
// carrier_prefixes.tsv) with a few prefixes it lacks added from the public
// allocation; the longest prefix that matches wins. Either way it is the
// carrier a segment was allocated to: a number ported since may be served by
// another.
//
// Pure and read-only; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "offline/segment_file.h"
#include "text/status.h"
#include "text/text.h"

namespace haoduan {

enum class Carrier : std::uint8_t {
  unknown,
  mobile,
  unicom,
  telecom,
  broadnet,
  satellite,
  // Virtual operators reselling one carrier's network on their own segments.
  mobileVirtual,
  unicomVirtual,
  telecomVirtual,
  broadnetVirtual,
};
inline constexpr int kCarrierCount = 10;

bool isVirtualCarrier(Carrier carrier);

// The carrier of a number, segment or prefix given as ASCII digits: the
// segment's own where it has seven digits or more and the data holds the
// segment, else the longest table prefix it starts with; Carrier::unknown for
// none (or for anything that is not digits).
Carrier carrierOf(std::string_view digits);
// The same for a seven-digit segment held as a number (1300360).
Carrier carrierOfSegment(std::uint32_t segment);
// The prefix table's carrier of such a segment, the data left aside: what
// carrierOfSegment gives where the data does not know the carrier.
Carrier carrierOfPrefix(std::uint32_t segment);

// The carrier the segment data gives (unknown for its 未知).
Carrier carrierOfSegmentData(SegmentCarrier carrier);

// The name shown for a carrier (GBK): 中国移动, 中国联通, 中国电信, 中国广电,
// 卫星通信, 移动虚拟, 联通虚拟, 电信虚拟, 广电虚拟, or 未知.
const Text& carrierName(Carrier carrier);

// A set of carriers, as --carrier chooses them.
class CarrierSet {
 public:
  bool empty() const { return bits_ == 0; }
  bool contains(Carrier c) const { return (bits_ >> static_cast<int>(c)) & 1u; }
  void add(Carrier c) { bits_ = static_cast<std::uint16_t>(bits_ | (1u << static_cast<int>(c))); }
  bool operator==(const CarrierSet&) const = default;

 private:
  std::uint16_t bits_ = 0;
};

// Reads a list of carrier names (GBK), separated by commas (also full-width
// ones) or 、: 移动, 联通, 电信, 广电, the full names 中国移动 and so on, or
// cmcc, cucc, ctcc, cbn in any letter case; 移动虚拟, 联通虚拟, 电信虚拟,
// 广电虚拟 for one carrier's virtual operators, 虚拟 for all of them. 移动
// alone is the carrier's own segments, without its virtual operators. An empty list or an
// unknown name is an invalid argument; *out is then unchanged.
Status parseCarrierList(std::string_view list, CarrierSet* out);

}  // namespace haoduan
