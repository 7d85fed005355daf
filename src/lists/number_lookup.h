// The reverse question: which province, city and carrier a number belongs
// to. The place comes from the offline segment data (named as the region
// directory names it), the carrier as carrier.h judges it (the data's own
// for a segment it holds, else the prefix table); "未知" stands where either
// does not know.
//
// lookupNumber answers one token at a time; LookupStream turns a stream of
// lines into a stream of answer lines at about the speed of reading them.
// Both only read the tables of the data in use (an import makes new ones;
// the old stay valid). A LookupStream keeps the data it was made with and
// belongs to one thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lists/carrier.h"
#include "lists/line_reader.h"
#include "lists/phone_number.h"
#include "numbers/output_sink.h"
#include "offline/offline_segments.h"
#include "text/text.h"

namespace haoduan {

struct NumberPlace {
  // GBK; 未知 when the data does not place the number. A municipality is its
  // own province (北京, not the directory's 直辖市).
  Text province;
  Text city;  // GBK; 未知 likewise
  Carrier carrier = Carrier::unknown;
  Text areaCode;  // "0571"; empty where the data does not know
  Text postcode;  // "310000"; likewise
  // The data's own name of the place where the directory folds it into the
  // city (黔江 for a number of 重庆); empty elsewhere. GBK.
  Text dataPlace;
};

// The place of one token in the forms parseNumber reads. False, with the
// reason (GBK) in *reason, for a token that is not a number (a blank one
// included).
bool lookupNumber(std::string_view token, NumberPlace* out, Text* reason);

// A token as an answer's first column shows it: a tab in it shown as a
// space, so every answer has the same columns. Both the command line and
// the window's lookup echo tokens through it.
Text echoedToken(std::string_view token);

// Reads lines of numbers and writes one answer line per input line, in
// order, so the answers can be pasted beside the input:
//   the token as given (trimmed; a tab in it shown as a space)<TAB>province<TAB>city<TAB>carrier
//     (in the long form followed by <TAB>area code<TAB>postcode<TAB>the data's
//     own place name where the directory folds it into the city, else empty)
//   the token<TAB>错误：reason          for a token that is not a number
//   an empty line                      for a blank line
// A line longer than LineReader::kLongestLine is answered with its first 64
// bytes at most, cut between UTF-8 characters, and an error, and is never
// held whole.
// Lines end in LF; the texts are UTF-8 and the tokens are copied byte for
// byte. Input lines may end as LineReader reads them (LF, CR LF or CR), and
// may arrive in chunks of any size.
class LookupStream {
 public:
  explicit LookupStream(OutputSink& sink, bool longForm = false);
  ~LookupStream();
  LookupStream(const LookupStream&) = delete;
  LookupStream& operator=(const LookupStream&) = delete;

  // Takes the next input bytes. False once writing to the sink failed.
  bool feed(std::string_view chunk);
  // Writes out the answers so far: a reader waiting for more input (typed
  // lines) has every answer before it waits. False once writing failed.
  bool flush();
  // Answers a last line without a line break and writes what is buffered.
  bool finish();

  std::int64_t lines() const { return answered_; }
  std::int64_t malformed() const { return malformed_; }
  // The sink's error (errno-style), 0 while writing works.
  int error() const { return error_; }

 private:
  void answer(std::string_view line);
  void slowAnswer(std::string_view token);
  void answerOverlong(std::string_view line);
  void answerBatch();
  const std::string& tail(std::uint32_t segment, Carrier carrier);
  std::int32_t packedSlot(std::uint32_t segment, int key);
  void reserve(size_t bytes);
  bool drain();

  OutputSink& sink_;
  const OfflineLocationIndex& index_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t used_ = 0;
  LineReader lines_;
  bool longForm_;
  // Common lines (eleven digits) wait here to be answered together.
  static constexpr int kBatch = 64;
  struct PendingLine {
    char digits[11];
    std::uint32_t segment;
  };
  PendingLine batch_[kBatch];
  int batched_ = 0;
  // The answer tails short enough to copy as one fixed block (no call to
  // copy a variable length), each in a slot of its own.
  static constexpr size_t kPackedTail = 63;
  struct PackedTail {
    char bytes[kPackedTail];
    std::uint8_t size;
  };
  std::vector<PackedTail> packed_;
  // The slot of each index key whose carrier the data knows, made on first
  // use (-1 for a tail too long to pack): the common line costs one index
  // read and one table read.
  std::vector<std::int32_t> slotByKey_;
  // Keys whose carrier the prefix table gives: by key and carrier, made when
  // first needed.
  std::vector<std::int32_t> slotByKeyAndCarrier_;
  // "\t省\t市\t运营商\n" by location (long form: by record) and carrier:
  // the number of the tail in tails_ plus one, 0 while not made. Indexes
  // instead of a string per pair, so that a run with a few numbers does
  // not fault in the pages of a table of strings.
  std::vector<std::int32_t> tailOf_;
  std::deque<std::string> tails_;
  // "\t省\t市\t" by location, and the carriers' names, in UTF-8
  std::vector<std::string> placeTexts_;
  std::string carrierTexts_[kCarrierCount];
  std::int64_t answered_ = 0;
  std::int64_t malformed_ = 0;
  int error_ = 0;
};

}  // namespace haoduan
