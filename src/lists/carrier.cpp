#include "lists/carrier.h"

#include <array>
#include <vector>

#include "lists/list_items.h"
#include "offline/offline_segments.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

struct PrefixCarrier {
  std::string_view prefix;
  Carrier carrier;
};

// libphonenumber's table, generated from carrier_prefixes.tsv with the
// file's provenance.
constexpr PrefixCarrier kDataPrefixes[] = {
#include "lists/carrier_prefixes.inc"
};

// Prefixes the data has no entry for, from the public allocation of mobile
// number blocks as published at the time of writing. 142 and 143 are not
// allocated and stay unknown.
constexpr PrefixCarrier kOwnPrefixes[] = {
    {"141", Carrier::telecom},     // Internet of Things
    {"144", Carrier::mobile},      // Internet of Things
    {"146", Carrier::unicom},      // Internet of Things
    {"148", Carrier::mobile},      // Internet of Things
    {"149", Carrier::telecom},     // data-only cards
    {"162", Carrier::telecom},     // mobile virtual network operators
    {"165", Carrier::mobile},      // mobile virtual network operators
    {"1349", Carrier::satellite},  // satellite telephones, none of the four networks
};

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Carrier longestMatch(std::string_view digits) {
  Carrier best = Carrier::unknown;
  size_t bestLength = 0;
  auto consider = [&](const PrefixCarrier& p) {
    if (p.prefix.size() > bestLength && digits.starts_with(p.prefix)) {
      best = p.carrier;
      bestLength = p.prefix.size();
    }
  };
  for (const PrefixCarrier& p : kDataPrefixes) consider(p);
  for (const PrefixCarrier& p : kOwnPrefixes) consider(p);
  return best;
}

constexpr size_t kLongestPrefix = 4;

// The answer for every four-digit start: no prefix is longer, so a segment
// or number costs one array read.
const std::array<Carrier, 10000>& byFourDigits() {
  static const std::array<Carrier, 10000> table = [] {
    std::array<Carrier, 10000> t{};
    char digits[kLongestPrefix];
    for (int i = 0; i < 10000; ++i) {
      digits[0] = static_cast<char>('0' + i / 1000);
      digits[1] = static_cast<char>('0' + i / 100 % 10);
      digits[2] = static_cast<char>('0' + i / 10 % 10);
      digits[3] = static_cast<char>('0' + i % 10);
      t[static_cast<size_t>(i)] = longestMatch(std::string_view(digits, kLongestPrefix));
    }
    return t;
  }();
  return table;
}

Carrier fromDataCarrier(SegmentCarrier c) {
  switch (c) {
    case SegmentCarrier::mobile:
      return Carrier::mobile;
    case SegmentCarrier::unicom:
      return Carrier::unicom;
    case SegmentCarrier::telecom:
      return Carrier::telecom;
    case SegmentCarrier::broadnet:
      return Carrier::broadnet;
    case SegmentCarrier::mobileVirtual:
      return Carrier::mobileVirtual;
    case SegmentCarrier::unicomVirtual:
      return Carrier::unicomVirtual;
    case SegmentCarrier::telecomVirtual:
      return Carrier::telecomVirtual;
    case SegmentCarrier::broadnetVirtual:
      return Carrier::broadnetVirtual;
    case SegmentCarrier::unknown:
      break;
  }
  return Carrier::unknown;
}

}  // namespace

bool isVirtualCarrier(Carrier carrier) {
  return carrier == Carrier::mobileVirtual || carrier == Carrier::unicomVirtual ||
         carrier == Carrier::telecomVirtual || carrier == Carrier::broadnetVirtual;
}

Carrier carrierOfSegmentData(SegmentCarrier carrier) {
  return fromDataCarrier(carrier);
}

Carrier carrierOf(std::string_view digits) {
  if (!allDigits(digits)) return Carrier::unknown;
  if (digits.size() < kLongestPrefix) return longestMatch(digits);
  if (digits.size() >= 7) {
    std::uint32_t segment = 0;
    for (int i = 0; i < 7; ++i)
      segment = segment * 10 + static_cast<std::uint32_t>(digits[i] - '0');
    return carrierOfSegment(segment);
  }
  const int four = (digits[0] - '0') * 1000 + (digits[1] - '0') * 100 + (digits[2] - '0') * 10 +
                   (digits[3] - '0');
  return byFourDigits()[static_cast<size_t>(four)];
}

Carrier carrierOfSegment(std::uint32_t segment) {
  if (segment > 9999999) return Carrier::unknown;
  // The data's 未知 says no more than the prefix table does.
  const Carrier own = fromDataCarrier(offlineLocationIndex().carrierOf(segment));
  if (own != Carrier::unknown) return own;
  return carrierOfPrefix(segment);
}

Carrier carrierOfPrefix(std::uint32_t segment) {
  if (segment > 9999999) return Carrier::unknown;
  return byFourDigits()[segment / 1000];
}

const Text& carrierName(Carrier carrier) {
  static const std::array<Text, kCarrierCount> names = {
      gbk("未知"),     gbk("中国移动"), gbk("中国联通"), gbk("中国电信"), gbk("中国广电"),
      gbk("卫星通信"), gbk("移动虚拟"), gbk("联通虚拟"), gbk("电信虚拟"), gbk("广电虚拟"),
  };
  return names[static_cast<size_t>(carrier)];
}

Status parseCarrierList(std::string_view list, CarrierSet* out) {
  struct Name {
    Text text;
    std::vector<Carrier> carriers;
  };
  static const std::array<Name, 17> names = {{
      {gbk("移动"), {Carrier::mobile}},
      {gbk("联通"), {Carrier::unicom}},
      {gbk("电信"), {Carrier::telecom}},
      {gbk("广电"), {Carrier::broadnet}},
      {gbk("中国移动"), {Carrier::mobile}},
      {gbk("中国联通"), {Carrier::unicom}},
      {gbk("中国电信"), {Carrier::telecom}},
      {gbk("中国广电"), {Carrier::broadnet}},
      {"cmcc", {Carrier::mobile}},
      {"cucc", {Carrier::unicom}},
      {"ctcc", {Carrier::telecom}},
      {"cbn", {Carrier::broadnet}},
      {gbk("移动虚拟"), {Carrier::mobileVirtual}},
      {gbk("联通虚拟"), {Carrier::unicomVirtual}},
      {gbk("电信虚拟"), {Carrier::telecomVirtual}},
      {gbk("广电虚拟"), {Carrier::broadnetVirtual}},
      {gbk("虚拟"),
       {Carrier::mobileVirtual, Carrier::unicomVirtual, Carrier::telecomVirtual,
        Carrier::broadnetVirtual}},
  }};

  CarrierSet set;
  for (const Text& item : listItems(list)) {
    const Text name = toLower(item);
    const Name* found = nullptr;
    for (const Name& n : names) {
      if (n.text == name) found = &n;
    }
    if (found == nullptr) {
      return Status::invalidArgument(
          "不认识的运营商“" + gbkToUtf8(item) +
          "”：可用 移动、联通、电信、广电（或 中国移动 等全称，或 cmcc、cucc、ctcc、cbn），"
          "虚拟（全部虚拟运营商）或 移动虚拟、联通虚拟、电信虚拟、广电虚拟");
    }
    for (Carrier c : found->carriers) set.add(c);
  }
  if (set.empty()) {
    return Status::invalidArgument("运营商列表是空的：可用 移动、联通、电信、广电、虚拟");
  }
  *out = set;
  return {};
}

}  // namespace haoduan
