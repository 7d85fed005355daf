#include "lists/number_lookup.h"

#include <algorithm>
#include <cstring>

#include "region/region_directory.h"
#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan {
Text echoedToken(std::string_view token) {
  // A tab in it would make more columns than every other line has.
  Text out(token);
  for (char& c : out) {
    if (c == '\t') c = ' ';
  }
  return out;
}

namespace {

// Small enough that filling it faults in few pages (which costs more than the
// writes saved by a larger one), large enough to write in few calls.
constexpr size_t kBufferBytes = size_t{128} << 10;
constexpr size_t kShownOfLongLine = 64;
// A packed slot not made yet; -1 is a tail too long to pack.
constexpr std::int32_t kNoSlotYet = -2;

void appendEcho(std::string& out, std::string_view token) {
  out += echoedToken(token);
}

const Text& unknownText() {
  static const Text text = gbk("未知");
  return text;
}

}  // namespace

bool lookupNumber(std::string_view token, NumberPlace* out, Text* reason) {
  static const Text blank = gbk("没有号码");
  const ParsedNumber p = parseNumber(token);
  if (!p.ok()) {
    *reason = p.error == NumberError::blank ? blank : numberErrorReason(p, token);
    return false;
  }
  const OfflineLocationIndex& index = offlineLocationIndex();
  const OfflineLocation& place =
      index.locations()[static_cast<size_t>(index.locationOf(p.segment()))];
  out->province =
      place.province.empty() ? unknownText() : provinceAsWritten(place.province, place.city);
  out->city = place.city.empty() ? unknownText() : place.city;
  out->carrier = carrierOf(p.view());
  const SegmentRecord* record = index.recordOf(p.segment());
  // The data's records are UTF-8; an imported table may write them in Chinese.
  out->areaCode = record ? utf8ToGbk(record->areaCode) : Text();
  out->postcode = record ? utf8ToGbk(record->postcode) : Text();
  out->dataPlace = record ? utf8ToGbk(offlineDataPlace(*record, place)) : Text();
  return true;
}

LookupStream::LookupStream(OutputSink& sink, bool longForm)
    : sink_(sink),
      index_(offlineLocationIndex()),
      buffer_(new char[kBufferBytes]),
      capacity_(kBufferBytes),
      longForm_(longForm) {
  tailOf_.assign((longForm ? index_.recordNumbers() : index_.locations().size()) * kCarrierCount,
                 0);
  slotByKey_.assign(index_.keys().size(), kNoSlotYet);
  placeTexts_.resize(index_.locations().size());
}

LookupStream::~LookupStream() = default;

const std::string& LookupStream::tail(std::uint32_t segment, Carrier carrier) {
  const int record = index_.recordNumberOf(segment);
  const int location =
      longForm_ ? index_.locationOfRecordNumber(record) : index_.locationOf(segment);
  std::int32_t& made = tailOf_[static_cast<size_t>(longForm_ ? record : location) * kCarrierCount +
                               static_cast<size_t>(carrier)];
  if (made == 0) {
    std::string& t = tails_.emplace_back();
    made = static_cast<std::int32_t>(tails_.size());
    const OfflineLocation& place = index_.locations()[static_cast<size_t>(location)];
    // Converted once per place and per carrier, not per pair of them.
    std::string& where = placeTexts_[static_cast<size_t>(location)];
    if (where.empty()) {
      where = gbkToUtf8(joinTexts(
          "\t",
          place.province.empty() ? unknownText() : provinceAsWritten(place.province, place.city),
          "\t", place.city.empty() ? unknownText() : place.city, "\t"));
    }
    std::string& carrierText = carrierTexts_[static_cast<size_t>(carrier)];
    if (carrierText.empty()) carrierText = gbkToUtf8(carrierName(carrier));
    t = where + carrierText;
    if (longForm_) {
      static const std::string unknown = gbkToUtf8(unknownText());
      const SegmentRecord* r = index_.recordByNumber(record);
      const auto field = [](const std::string& s) { return s.empty() ? unknown : s; };
      t += "\t" + (r ? field(r->areaCode) : unknown) + "\t" + (r ? field(r->postcode) : unknown);
      t += "\t" + (r ? offlineDataPlace(*r, place) : std::string());
    }
    t += '\n';
  }
  return tails_[static_cast<size_t>(made - 1)];
}

// The packed slot of a key's tail (made on first use), or -1 for a tail too
// long to pack.
std::int32_t LookupStream::packedSlot(std::uint32_t segment, int key) {
  // Where the data has no carrier the prefix table gives one, which may
  // differ within a key: those are kept by key and carrier.
  const SegmentCarrier own = index_.keys()[static_cast<size_t>(key)].carrier;
  const Carrier carrier =
      own != SegmentCarrier::unknown ? carrierOfSegmentData(own) : carrierOfPrefix(segment);
  std::int32_t* cached = &slotByKey_[static_cast<size_t>(key)];
  if (own == SegmentCarrier::unknown) {
    if (slotByKeyAndCarrier_.empty()) {
      slotByKeyAndCarrier_.assign(slotByKey_.size() * kCarrierCount, kNoSlotYet);
    }
    cached = &slotByKeyAndCarrier_[static_cast<size_t>(key) * kCarrierCount +
                                   static_cast<size_t>(carrier)];
    if (*cached != kNoSlotYet) return *cached;
  }
  const std::string& t = tail(segment, carrier);
  if (t.size() > kPackedTail) {
    *cached = -1;
    return -1;
  }
  PackedTail packed{};
  std::memcpy(packed.bytes, t.data(), t.size());
  packed.size = static_cast<std::uint8_t>(t.size());
  packed_.push_back(packed);
  *cached = static_cast<std::int32_t>(packed_.size() - 1);
  return *cached;
}

void LookupStream::reserve(size_t bytes) {
  if (capacity_ - used_ >= bytes) return;
  drain();
  if (capacity_ < bytes) {
    capacity_ = bytes;
    buffer_.reset(new char[capacity_]);
  }
}

bool LookupStream::drain() {
  if (used_ > 0 && error_ == 0) {
    size_t written = 0;
    error_ = sink_.write(buffer_.get(), used_, &written);
  }
  used_ = 0;
  return error_ == 0;
}

void LookupStream::answer(std::string_view line) {
  ++answered_;
  if (line.size() > LineReader::kLongestLine) {
    answerBatch();
    return answerOverlong(line);
  }
  // The common line, eleven digits and nothing else, waits for the batch
  // that answers it from the tables; everything else takes the general
  // reading.
  if (line.size() == 11 && line[0] == '1') {
    std::uint32_t segment = 0;
    bool digits = true;
    for (int i = 0; i < 7; ++i) {
      const unsigned d = static_cast<unsigned char>(line[static_cast<size_t>(i)]) - '0';
      digits = digits && d <= 9;
      segment = segment * 10 + d;
    }
    for (int i = 7; i < 11; ++i) {
      digits = digits && static_cast<unsigned>(
                             static_cast<unsigned char>(line[static_cast<size_t>(i)]) - '0') <= 9;
    }
    if (digits) {
      PendingLine& pending = batch_[batched_++];
      std::memcpy(pending.digits, line.data(), 11);
      pending.segment = segment;
      if (batched_ == kBatch) answerBatch();
      return;
    }
  }
  answerBatch();  // the answers stay in input order
  slowAnswer(line);
}

// Each step runs over the whole batch, so the table reads of different
// lines do not wait for one another: one line's answer length decides where
// the next is written, which otherwise chains every line's reads to the last.
void LookupStream::answerBatch() {
  const int n = batched_;
  batched_ = 0;
  int keys[kBatch];
  for (int i = 0; i < n; ++i) keys[i] = index_.keyOf(batch_[i].segment);
  std::int32_t slots[kBatch];
  for (int i = 0; i < n; ++i) {
    std::int32_t slot = slotByKey_[static_cast<size_t>(keys[i])];
    if (slot == kNoSlotYet) slot = packedSlot(batch_[i].segment, keys[i]);
    slots[i] = slot;
  }
  for (int i = 0; i < n; ++i) {
    if (slots[i] < 0) {
      slowAnswer(std::string_view(batch_[i].digits, 11));
      continue;
    }
    const PackedTail& t = packed_[static_cast<size_t>(slots[i])];
    reserve(11 + kPackedTail);
    char* p = buffer_.get() + used_;
    std::memcpy(p, batch_[i].digits, 11);
    std::memcpy(p + 11, t.bytes, kPackedTail);  // the bytes past the tail are overwritten next
    used_ += 11 + t.size;
  }
}

void LookupStream::slowAnswer(std::string_view line) {
  static const std::string errorLabel = gbkToUtf8(gbk("错误："));
  const std::string_view token = trimAsciiSpace(line);
  const ParsedNumber p = parseNumber(token);
  std::string out;
  appendEcho(out, token);
  if (p.error == NumberError::blank) {
    out.clear();
    out += '\n';
  } else if (!p.ok()) {
    ++malformed_;
    out += '\t';
    out += errorLabel;
    out += gbkToUtf8(numberErrorReason(p, token));
    out += '\n';
  } else {
    out += tail(p.segment(), carrierOf(p.view()));
  }
  reserve(out.size());
  std::memcpy(buffer_.get() + used_, out.data(), out.size());
  used_ += out.size();
}

bool LookupStream::feed(std::string_view chunk) {
  if (error_ != 0) return false;
  lines_.feed(chunk, [&](std::string_view line) {
    answer(line);
    return error_ == 0;
  });
  answerBatch();
  return error_ == 0;
}

bool LookupStream::flush() {
  answerBatch();
  return drain();
}

void LookupStream::answerOverlong(std::string_view line) {
  static const std::string tooLong = gbkToUtf8(gbk("…\t错误：这一行太长，不是号码\n"));
  ++malformed_;
  // Cut between characters, so the echo stays readable UTF-8.
  const std::string_view head = line.substr(0, kShownOfLongLine);
  std::string out;
  appendEcho(out, head.substr(0, utf8WholeBytes(head)));
  out += tooLong;
  reserve(out.size());
  std::memcpy(buffer_.get() + used_, out.data(), out.size());
  used_ += out.size();
}

bool LookupStream::finish() {
  if (error_ == 0) {
    lines_.finish([&](std::string_view line) {
      answer(line);
      return true;
    });
  }
  return flush();
}

}  // namespace haoduan
