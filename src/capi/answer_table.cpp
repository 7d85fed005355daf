#include "capi/answer_table.h"

#include <cstring>
#include <utility>

#include "lists/line_reader.h"
#include "lists/phone_number.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

const std::string& unknownUtf8() {
  static const std::string text = "未知";
  return text;
}

// The segment of eleven ASCII digits starting with 1, the common token;
// 0 for any other token.
inline std::uint32_t plainSegment(const char* s, size_t size) {
  if (size != 11 || s[0] != '1') return 0;
  std::uint32_t segment = 0;
  bool digits = true;
  for (size_t i = 0; i < 11; ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned{'0'};
    digits = digits && d <= 9;
    if (i < 7) segment = segment * 10 + d;
  }
  return digits ? segment : 0;
}

}  // namespace

AnswerTable::AnswerTable(HeldSegmentData data) : data_(std::move(data)), index_(data_.index()) {
  const std::vector<OfflineLocation>& locations = index_.locations();
  // Converted once per place, not per record.
  std::vector<std::pair<const char*, const char*>> places(locations.size(), {nullptr, nullptr});
  const auto placeOf = [&](int location) {
    auto& made = places[static_cast<size_t>(location)];
    if (made.first == nullptr) {
      const OfflineLocation& place = locations[static_cast<size_t>(location)];
      made.first = place.province.empty()
                       ? keep(unknownUtf8())
                       : keep(gbkToUtf8(provinceAsWritten(place.province, place.city)));
      made.second = place.city.empty() ? keep(unknownUtf8()) : keep(gbkToUtf8(place.city));
    }
    return made;
  };
  const char* unknown = keep(unknownUtf8());
  empty_ = keep(std::string());
  byRecord_.resize(index_.recordNumbers());
  for (size_t number = 0; number < byRecord_.size(); ++number) {
    const int location = index_.locationOfRecordNumber(static_cast<int>(number));
    const auto [province, city] = placeOf(location);
    const SegmentRecord* r = index_.recordByNumber(static_cast<int>(number));
    const auto field = [&](const std::string& s) { return s.empty() ? unknown : keep(s); };
    byRecord_[number] = {
        province,
        city,
        r ? field(r->areaCode) : unknown,
        r ? field(r->postcode) : unknown,
        r ? keep(offlineDataPlace(*r, locations[static_cast<size_t>(location)])) : empty_,
    };
  }
  for (int c = 0; c < kCarrierCount; ++c) {
    carriers_[c] = keep(gbkToUtf8(carrierName(static_cast<Carrier>(c))));
  }
  for (size_t key = 0; key < index_.keys().size(); ++key) {
    const OfflineLocationIndex::Key k = index_.keys()[key];
    const bool own = k.carrier != SegmentCarrier::unknown;
    const Carrier carrier = own ? carrierOfSegmentData(k.carrier) : Carrier::unknown;
    byKey_.push_back(
        {&byRecord_[k.record], own ? carriers_[static_cast<int>(carrier)] : nullptr,
         static_cast<std::uint32_t>(k.record) * kCarrierCount + static_cast<std::uint32_t>(carrier),
         key != 0 ? HAODUAN_FOUND : HAODUAN_NOT_IN_DATA});
  }
}

const char* AnswerTable::keep(std::string text) {
  return texts_.emplace_back(std::move(text)).c_str();
}

std::uint32_t AnswerTable::answerCount() const {
  return static_cast<std::uint32_t>(byRecord_.size() * kCarrierCount);
}

void AnswerTable::segmentAnswer(std::uint32_t segment, int key, haoduan_record* out) const {
  const KeyAnswer& a = byKey_[static_cast<size_t>(key)];
  out->result = a.result;
  out->answer = a.id;
  out->carrier = a.carrier;
  if (a.carrier == nullptr) {
    const Carrier carrier = carrierOfPrefix(segment);
    out->carrier = carriers_[static_cast<int>(carrier)];
    out->answer += static_cast<std::uint32_t>(carrier);
    if (key == 0 && carrier != Carrier::unknown) out->result = HAODUAN_CARRIER_ONLY;
  }
  out->province = a.texts->province;
  out->city = a.texts->city;
  out->area_code = a.texts->areaCode;
  out->postcode = a.texts->postcode;
  out->data_place = a.texts->dataPlace;
  out->reason = empty_;
}

int AnswerTable::lookup(std::string_view token, haoduan_record* out) {
  if (const std::uint32_t segment = plainSegment(token.data(), token.size())) {
    segmentAnswer(segment, index_.keyOf(segment), out);
    return out->result;
  }
  return general(token, out);
}

void AnswerTable::lookupMany(const char* const* numbers, const size_t* lengths, size_t count,
                             haoduan_record* records) {
  // Each step runs over a block of numbers, so that the index reads of
  // different numbers are under way together rather than one after another.
  constexpr size_t kBlock = 32;
  std::uint32_t segments[kBlock];
  int keys[kBlock];
  for (size_t start = 0; start < count; start += kBlock) {
    const size_t n = std::min(kBlock, count - start);
    const char* const* block = numbers + start;
    for (size_t i = 0; i < n; ++i) {
      const char* s = block[i];
      segments[i] =
          s == nullptr ? 0 : plainSegment(s, lengths ? lengths[start + i] : std::strlen(s));
    }
    for (size_t i = 0; i < n; ++i) keys[i] = segments[i] ? index_.keyOf(segments[i]) : 0;
    for (size_t i = 0; i < n; ++i) {
      haoduan_record* r = &records[start + i];
      if (segments[i] != 0) {
        segmentAnswer(segments[i], keys[i], r);
      } else if (block[i] == nullptr) {
        general(std::string_view(), r);
      } else {
        const char* s = block[i];
        general(std::string_view(s, lengths ? lengths[start + i] : std::strlen(s)), r);
      }
    }
  }
}

// Any token other than eleven plain digits.
int AnswerTable::general(std::string_view token, haoduan_record* out) {
  if (token.size() > LineReader::kLongestLine) return notANumber(token, out);
  const ParsedNumber p = parseNumber(token);
  if (!p.ok()) return notANumber(token, out);
  segmentAnswer(p.segment(), index_.keyOf(p.segment()), out);
  return out->result;
}

int AnswerTable::notANumber(std::string_view token, haoduan_record* out) {
  // The words of the lookup stream's error column, and lookupNumber's for a
  // blank token (the stream answers that with a blank line).
  std::string why;
  if (token.size() > LineReader::kLongestLine) {
    why = "这一行太长，不是号码";
  } else {
    const ParsedNumber p = parseNumber(token);
    why = p.error == NumberError::blank ? std::string("没有号码")
                                        : gbkToUtf8(numberErrorReason(p, trimAsciiSpace(token)));
  }
  *out = {HAODUAN_NOT_A_NUMBER, empty_, empty_, empty_, empty_, empty_, empty_, nullptr, 0};
  std::lock_guard lock(reasonsMutex_);
  out->reason = reasons_.insert(std::move(why)).first->c_str();
  return HAODUAN_NOT_A_NUMBER;
}

}  // namespace haoduan
