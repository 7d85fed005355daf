// The answers of one set of segment data, made once in UTF-8 so that a
// lookup only picks pointers: the engine of the C interface. The columns
// are those of the lookup stream's long form (lists/number_lookup.h), made
// from the same parts by the same rule: the place of the segment's record,
// the record's area code and postcode (未知 where missing) and the data's own
// place name, and the carrier the data gives the segment, else the prefix
// table's.
//
// Read-only once made: any thread. The reasons of tokens that are not
// numbers are kept as they come (under a lock), so that every text handed
// out stays valid as long as the table.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "lists/carrier.h"
#include "offline/held_segment_data.h"

namespace haoduan {

struct Answer {
  enum class Result : std::uint8_t { found, carrierOnly, notInData, notANumber };
  Result result;
  std::uint32_t id;  // record number * kCarrierCount + carrier; 0 for no number
  const char* province;
  const char* city;
  const char* carrier;
  const char* areaCode;
  const char* postcode;
  const char* dataPlace;
  const char* reason;  // notANumber: why; else ""
};

class AnswerTable {
 public:
  explicit AnswerTable(HeldSegmentData data);
  AnswerTable(const AnswerTable&) = delete;
  AnswerTable& operator=(const AnswerTable&) = delete;

  // The answer to one token in the forms `haoduan lookup` reads.
  Answer lookup(std::string_view token);
  std::uint32_t answerCount() const;
  const HeldSegmentData& data() const { return data_; }

 private:
  struct RecordTexts {
    const char* province;
    const char* city;
    const char* areaCode;
    const char* postcode;
    const char* dataPlace;
  };
  const char* keep(std::string text);
  Answer segmentAnswer(std::uint32_t segment) const;
  Answer notANumber(std::string_view token);

  HeldSegmentData data_;
  const OfflineLocationIndex& index_;
  std::deque<std::string> texts_;      // the fixed texts, made at construction
  std::vector<RecordTexts> byRecord_;  // by record number; [0] for none
  const char* carriers_[kCarrierCount];
  const char* empty_ = nullptr;
  std::mutex reasonsMutex_;
  std::unordered_set<std::string> reasons_;  // nodes never move: pointers stay valid
};

}  // namespace haoduan
