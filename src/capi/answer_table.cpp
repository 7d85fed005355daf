#include "capi/answer_table.h"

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
  const char* empty = empty_;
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
        r ? keep(offlineDataPlace(*r, locations[static_cast<size_t>(location)])) : empty,
    };
  }
  for (int c = 0; c < kCarrierCount; ++c) {
    carriers_[c] = keep(gbkToUtf8(carrierName(static_cast<Carrier>(c))));
  }
}

const char* AnswerTable::keep(std::string text) {
  return texts_.emplace_back(std::move(text)).c_str();
}

std::uint32_t AnswerTable::answerCount() const {
  return static_cast<std::uint32_t>(byRecord_.size() * kCarrierCount);
}

Answer AnswerTable::segmentAnswer(std::uint32_t segment) const {
  const int key = index_.keyOf(segment);
  const OfflineLocationIndex::Key k = index_.keys()[static_cast<size_t>(key)];
  const Carrier carrier = k.carrier != SegmentCarrier::unknown ? carrierOfSegmentData(k.carrier)
                                                               : carrierOfPrefix(segment);
  const RecordTexts& t = byRecord_[k.record];
  Answer a;
  a.result = key != 0                      ? Answer::Result::found
             : carrier != Carrier::unknown ? Answer::Result::carrierOnly
                                           : Answer::Result::notInData;
  a.id = static_cast<std::uint32_t>(k.record) * kCarrierCount + static_cast<std::uint32_t>(carrier);
  a.province = t.province;
  a.city = t.city;
  a.carrier = carriers_[static_cast<size_t>(carrier)];
  a.areaCode = t.areaCode;
  a.postcode = t.postcode;
  a.dataPlace = t.dataPlace;
  a.reason = empty_;
  return a;
}

Answer AnswerTable::lookup(std::string_view token) {
  // The common token, eleven ASCII digits, skips the general reading.
  if (token.size() == 11 && token[0] == '1') {
    std::uint32_t segment = 0;
    bool digits = true;
    for (size_t i = 0; i < 11; ++i) {
      const unsigned d = static_cast<unsigned char>(token[i]) - unsigned{'0'};
      digits = digits && d <= 9;
      if (i < 7) segment = segment * 10 + d;
    }
    if (digits) return segmentAnswer(segment);
  }
  if (token.size() > LineReader::kLongestLine) return notANumber(token);
  const ParsedNumber p = parseNumber(token);
  if (!p.ok()) return notANumber(token);
  return segmentAnswer(p.segment());
}

Answer AnswerTable::notANumber(std::string_view token) {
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
  const char* empty = empty_;
  Answer a{Answer::Result::notANumber, 0, empty, empty, empty, empty, empty, empty, nullptr};
  std::lock_guard lock(reasonsMutex_);
  a.reason = reasons_.insert(std::move(why)).first->c_str();
  return a;
}

}  // namespace haoduan
