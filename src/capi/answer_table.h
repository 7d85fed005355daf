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

#include "haoduan/haoduan.h"
#include "lists/carrier.h"
#include "offline/held_segment_data.h"

namespace haoduan {

class AnswerTable {
 public:
  explicit AnswerTable(HeldSegmentData data);
  AnswerTable(const AnswerTable&) = delete;
  AnswerTable& operator=(const AnswerTable&) = delete;

  // The answer to one token in the forms `haoduan lookup` reads; returns
  // its result.
  int lookup(std::string_view token, haoduan_record* out);
  // records[i] answers numbers[i] (lengths null: NUL-terminated; a null
  // number reads as a blank one).
  void lookupMany(const char* const* numbers, const size_t* lengths, size_t count,
                  haoduan_record* records);
  std::uint32_t answerCount() const;

 private:
  struct RecordTexts {
    const char* province;
    const char* city;
    const char* areaCode;
    const char* postcode;
    const char* dataPlace;
  };
  // A key's whole answer, one read for the common number. Where the data
  // gives no carrier, the prefix table's may differ within the key.
  struct KeyAnswer {
    const RecordTexts* texts;
    const char* carrier;  // null: the prefix table's, by segment
    std::uint32_t id;     // with the carrier added where it is null
    int result;
  };
  const char* keep(std::string text);
  void segmentAnswer(std::uint32_t segment, int key, haoduan_record* out) const;
  int general(std::string_view token, haoduan_record* out);
  int notANumber(std::string_view token, haoduan_record* out);

  HeldSegmentData data_;
  const OfflineLocationIndex& index_;
  std::deque<std::string> texts_;      // the fixed texts, made at construction
  std::vector<RecordTexts> byRecord_;  // by record number; [0] for none
  std::vector<KeyAnswer> byKey_;
  const char* carriers_[kCarrierCount];
  const char* empty_ = nullptr;
  std::mutex reasonsMutex_;
  std::unordered_set<std::string> reasons_;  // nodes never move: pointers stay valid
};

}  // namespace haoduan
