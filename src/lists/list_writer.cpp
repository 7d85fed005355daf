#include "lists/list_writer.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "lists/carrier.h"
#include "lists/number_sample.h"
#include "numbers/number_block_writer.h"
#include "numbers/number_file.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A content line longer than this many bytes is folded in a vCard.
constexpr size_t kVcardLineBytes = 75;

using Digits4 = std::array<char, 4>;

// The four digits of every ending, so a number costs two copies.
const std::array<Digits4, 10000>& suffixDigits() {
  static const std::array<Digits4, 10000> table = [] {
    std::array<Digits4, 10000> t{};
    for (int i = 0; i < 10000; ++i) {
      t[static_cast<size_t>(i)] = {
          static_cast<char>('0' + i / 1000), static_cast<char>('0' + i / 100 % 10),
          static_cast<char>('0' + i / 10 % 10), static_cast<char>('0' + i % 10)};
    }
    return t;
  }();
  return table;
}

void segmentDigits(std::uint32_t segment, char* out) {
  for (int i = 6; i >= 0; --i) {
    out[i] = static_cast<char>('0' + segment % 10);
    segment /= 10;
  }
}

std::string csvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A text value of a vCard (UTF-8): backslash, comma, semicolon and line
// breaks escaped, other control characters dropped.
std::string vcardText(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  return out;
}

// Appends a content line with its CR LF, folded into pieces of at most 75
// bytes (continuations start with a space) without cutting a UTF-8 character.
void appendFolded(std::string& out, std::string_view line) {
  size_t limit = kVcardLineBytes;
  while (line.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out.append("\r\n ");
    line.remove_prefix(cut);
    limit = kVcardLineBytes - 1;
  }
  out.append(line);
  out.append("\r\n");
}

// A decimal counter kept as text, so that a card's running number costs an
// increment rather than a conversion.
class Counter {
 public:
  void increment() {
    for (size_t i = length_; i-- > 0;) {
      if (digits_[i] != '9') {
        ++digits_[i];
        return;
      }
      digits_[i] = '0';
    }
    std::memmove(digits_ + 1, digits_, length_);
    digits_[0] = '1';
    ++length_;
  }
  std::string_view view() const { return {digits_, length_}; }

 private:
  char digits_[24] = {'0'};
  size_t length_ = 1;
};

// The fixed-size buffer in front of the current output file, and the files
// of a split.
class Output {
 public:
  Output(const ListSinkFactory& open, ListFormat format, ListReport& report,
         const ListProgress& progress)
      : open_(open),
        format_(format),
        report_(report),
        progress_(progress),
        capacity_(kBufferBytes),
        buffer_(new char[capacity_]) {
    // CSV and vCard files are UTF-8, so their own words are UTF-8 literals,
    // never converted.
    if (format_ == ListFormat::csv) {
      header_ = std::string(kUtf8Bom) + "号码,省份,城市,运营商\r\n";
    }
  }

  // Closes the current file, if any, and opens the next with its header.
  bool nextFile() {
    if (sink_ && !closeFile()) return false;
    int error = 0;
    const int k = report_.files + 1;
    sink_ = open_(k, &error);
    if (!sink_) {
      fail(ListReport::Stage::open, error != 0 ? error : EIO, k);
      return false;
    }
    report_.files = k;
    std::memcpy(buffer_.get(), header_.data(), header_.size());
    used_ = header_.size();
    headerInBuffer_ = header_.size();
    return true;
  }

  size_t room() const { return capacity_ - used_; }

  // Makes room for one record of `bytes` at least (only a very long vCard
  // name needs more than the usual buffer). False when a flush failed.
  bool ensureCapacity(size_t bytes) {
    if (bytes <= capacity_) return true;
    if (!flush()) return false;
    capacity_ = bytes;
    buffer_.reset(new char[capacity_]);
    return true;
  }
  char* cursor() { return buffer_.get() + used_; }
  // Marks bytes up to end as filled with `numbers` whole records.
  void advance(char* end, std::int64_t numbers) {
    used_ = static_cast<size_t>(end - buffer_.get());
    numbersInBuffer_ += numbers;
  }

  bool flush() {
    if (used_ == 0) return true;
    size_t written = 0;
    const int error = sink_->write(buffer_.get(), used_, &written);
    if (error != 0) {
      keepWholeRecords(written);
      fail(ListReport::Stage::write, error, report_.files);
      return false;
    }
    report_.written += numbersInBuffer_;
    used_ = 0;
    numbersInBuffer_ = 0;
    headerInBuffer_ = 0;
    if (progress_) progress_(report_.written, report_.planned);
    return true;
  }

  // Flushes and closes the current file.
  bool closeFile() {
    if (!sink_) return true;
    bool ok = flush();
    const int error = sink_->close();
    sink_.reset();
    if (ok && error != 0) {
      fail(ListReport::Stage::close, error, report_.files);
      ok = false;
    }
    return ok;
  }

  // Closes without writing more, after a failure elsewhere.
  void abandon() {
    if (sink_) sink_->close();
    sink_.reset();
  }

 private:
  void fail(ListReport::Stage stage, int error, int file) {
    if (report_.stage != ListReport::Stage::none) return;
    report_.stage = stage;
    report_.error = error;
    report_.failedFile = file;
  }

  // After a write that reached only `written` bytes: counts the records that
  // arrived whole and cuts off the bytes of the one cut short.
  void keepWholeRecords(size_t written) {
    const char* b = buffer_.get();
    size_t end = 0;  // just past the last whole record
    std::int64_t whole = 0;
    if (written >= headerInBuffer_) {
      end = headerInBuffer_;
      if (format_ == ListFormat::vcf) {
        constexpr std::string_view kEnd = "\r\nEND:VCARD\r\n";
        const std::string_view bytes(b, written);
        for (size_t at = bytes.find(kEnd); at != std::string_view::npos;
             at = bytes.find(kEnd, at + 1)) {
          end = at + kEnd.size();
          ++whole;
        }
      } else {
        for (size_t i = headerInBuffer_; i < written; ++i) {
          if (b[i] == '\n') {
            end = i + 1;
            ++whole;
          }
        }
      }
    }
    report_.written += whole;
    const size_t partial = written - end;
    if (partial > 0) {
      const int error = sink_->cutBack(partial);
      report_.tail = error == 0 ? ListReport::Tail::removed : ListReport::Tail::left;
      report_.tailError = error;
    }
    used_ = 0;
    numbersInBuffer_ = 0;
  }

  const ListSinkFactory& open_;
  ListFormat format_;
  ListReport& report_;
  const ListProgress& progress_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::int64_t numbersInBuffer_ = 0;
  size_t headerInBuffer_ = 0;  // a file's header at the start of the buffer
  std::string header_;
  std::unique_ptr<OutputSink> sink_;
};

// Turns runs of endings of one segment into records, across the files of a split.
class Emitter {
 public:
  Emitter(const ListPlan& plan, Output& out, const std::atomic<bool>* cancel)
      : plan_(plan), out_(out), cancel_(cancel) {
    if (plan.format == ListFormat::vcf) {
      const std::string name = vcardText(gbkToUtf8(plan.contactName));
      cardHead_ = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name;
      cardMiddle_ = "\r\nN:;" + name;
      // Lines of a short name never reach the folding length, whatever the
      // running number (at most 20 digits).
      folding_ = 6 + name.size() + 20 > kVcardLineBytes;
      name_ = name;
    }
  }

  // Sets the segment the next endings belong to.
  void startSegment(const ListSegment& s) {
    segmentDigits(s.segment, segment_);
    if (plan_.format != ListFormat::csv) return;
    const ListPlace& place = plan_.places[s.place];
    static const std::string unknown = "未知";  // UTF-8, as the whole file
    const std::string province = place.province.empty() ? unknown : gbkToUtf8(place.province);
    const std::string city = place.city.empty() ? unknown : gbkToUtf8(place.city);
    const Carrier carrier = carrierOfSegment(s.segment);
    csvTail_ = "," + csvField(province) + "," + csvField(city) + "," +
               csvField(gbkToUtf8(carrierName(carrier))) + "\r\n";
  }

  // True once the caller asked to stop.
  bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  // Writes the numbers segment + ending for n endings. False after a
  // failure or a request to stop.
  bool emit(const std::uint16_t* endings, size_t n) {
    while (n > 0) {
      if (plan_.split > 0 && inFile_ == plan_.split) {
        if (!out_.nextFile()) return false;
        inFile_ = 0;
      }
      size_t k = n;
      if (plan_.split > 0) k = std::min<size_t>(k, static_cast<size_t>(plan_.split - inFile_));
      if (!emitInFile(endings, k)) return false;
      inFile_ += static_cast<std::int64_t>(k);
      endings += k;
      n -= k;
    }
    return true;
  }

 private:
  bool emitInFile(const std::uint16_t* endings, size_t n) {
    const size_t record = recordBound();
    if (!out_.ensureCapacity(record)) return false;
    while (n > 0) {
      size_t fit = out_.room() / record;
      if (fit == 0) {
        // Only whole records are ever in the buffer: a stop leaves them whole.
        if (!out_.flush() || cancelled()) return false;
        continue;
      }
      const size_t m = std::min(fit, n);
      char* p = out_.cursor();
      switch (plan_.format) {
        case ListFormat::txt:
          p = txtRecords(p, endings, m);
          break;
        case ListFormat::csv:
          p = csvRecords(p, endings, m);
          break;
        case ListFormat::vcf:
          p = vcfRecords(p, endings, m);
          break;
      }
      out_.advance(p, static_cast<std::int64_t>(m));
      endings += m;
      n -= m;
    }
    return true;
  }

  // The most bytes one record can take.
  size_t recordBound() const {
    switch (plan_.format) {
      case ListFormat::txt:
        return 13;
      case ListFormat::csv:
        return 11 + csvTail_.size();
      case ListFormat::vcf:
        // Folding adds three bytes per 74.
        return (cardHead_.size() + cardMiddle_.size() + 120) * 76 / 73;
    }
    return 0;
  }

  char* txtRecords(char* p, const std::uint16_t* endings, size_t m) {
    const auto& digits = suffixDigits();
    for (size_t i = 0; i < m; ++i) {
      std::memcpy(p, segment_, 7);
      std::memcpy(p + 7, digits[endings[i]].data(), 4);
      p[11] = '\r';
      p[12] = '\n';
      p += 13;
    }
    return p;
  }

  char* csvRecords(char* p, const std::uint16_t* endings, size_t m) {
    const auto& digits = suffixDigits();
    const char* tail = csvTail_.data();
    const size_t tailBytes = csvTail_.size();
    for (size_t i = 0; i < m; ++i) {
      std::memcpy(p, segment_, 7);
      std::memcpy(p + 7, digits[endings[i]].data(), 4);
      std::memcpy(p + 11, tail, tailBytes);
      p += 11 + tailBytes;
    }
    return p;
  }

  static char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }

  char* vcfRecords(char* p, const std::uint16_t* endings, size_t m) {
    static constexpr std::string_view kTel = ";;;\r\nTEL;TYPE=CELL:";
    static constexpr std::string_view kEnd = "\r\nEND:VCARD\r\n";
    const auto& digits = suffixDigits();
    for (size_t i = 0; i < m; ++i) {
      counter_.increment();
      char number[11];
      std::memcpy(number, segment_, 7);
      std::memcpy(number + 7, digits[endings[i]].data(), 4);
      if (!folding_) {
        // A laid-out card for the current length of the running number:
        // each card copies it and patches the number and its ending in.
        const std::string_view label = counter_.view();
        if (label.size() != cardLabelLength_) {
          card_ = cardHead_ + std::string(label) + cardMiddle_ + std::string(label) +
                  std::string(kTel) + std::string(number, 11) + std::string(kEnd);
          cardLabelLength_ = label.size();
          cardLabel2_ = cardHead_.size() + label.size() + cardMiddle_.size();
          cardNumber_ = cardLabel2_ + label.size() + kTel.size();
        }
        std::memcpy(p, card_.data(), card_.size());
        std::memcpy(p + cardHead_.size(), label.data(), label.size());
        std::memcpy(p + cardLabel2_, label.data(), label.size());
        std::memcpy(p + cardNumber_, number, 11);
        p += card_.size();
        continue;
      }
      std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
      const std::string label = name_ + std::string(counter_.view());
      appendFolded(card, "FN:" + label);
      appendFolded(card, "N:;" + label + ";;;");
      appendFolded(card, "TEL;TYPE=CELL:" + std::string(number, 11));
      card += "END:VCARD\r\n";
      p = put(p, card);
    }
    return p;
  }

  const ListPlan& plan_;
  Output& out_;
  const std::atomic<bool>* cancel_;
  char segment_[7] = {};
  std::string csvTail_;
  std::string cardHead_, cardMiddle_, name_;
  std::string card_;  // a whole card laid out for running numbers of one length
  size_t cardLabelLength_ = 0;
  size_t cardLabel2_ = 0;  // offsets in card_: the second running number, the number
  size_t cardNumber_ = 0;
  bool folding_ = false;
  Counter counter_;
  std::int64_t inFile_ = 0;
};

// The endings of a segment that the mask and the exclusions allow.
class Allowed {
 public:
  explicit Allowed(const ListPlan& plan) : plan_(plan) {}

  // Valid until the next call. Empty for a segment the mask does not take.
  std::pair<const std::uint16_t*, size_t> of(std::uint32_t segment, std::int64_t* excluded) {
    *excluded = 0;
    if (!plan_.mask.matchesSegment(segment)) return {nullptr, 0};
    const std::vector<std::uint16_t>& all = plan_.mask.suffixes();
    const SuffixBits* bits = plan_.exclusions ? plan_.exclusions->of(segment) : nullptr;
    if (bits == nullptr) return {all.data(), all.size()};
    scratch_.clear();
    for (std::uint16_t s : all) {
      if (!bits->test(s)) scratch_.push_back(s);
    }
    *excluded = static_cast<std::int64_t>(all.size() - scratch_.size());
    return {scratch_.data(), scratch_.size()};
  }

 private:
  const ListPlan& plan_;
  std::vector<std::uint16_t> scratch_;
};

// A sample draws from distinct numbers in ascending order: the segments
// sorted, each once, under the place it first appeared with.
std::vector<ListSegment> sampleSegments(const ListPlan& plan) {
  std::vector<ListSegment> s = plan.segments;
  std::stable_sort(s.begin(), s.end(), [](const ListSegment& a, const ListSegment& b) {
    return a.segment < b.segment;
  });
  s.erase(std::unique(
              s.begin(), s.end(),
              [](const ListSegment& a, const ListSegment& b) { return a.segment == b.segment; }),
          s.end());
  return s;
}

ListCount countOver(const ListPlan& plan, const std::vector<ListSegment>& segments) {
  ListCount c;
  Allowed allowed(plan);
  for (const ListSegment& s : segments) {
    std::int64_t excluded = 0;
    c.available += static_cast<std::int64_t>(allowed.of(s.segment, &excluded).second);
    c.excluded += excluded;
  }
  return c;
}

bool writePlain(const ListPlan& plan, Emitter& emitter) {
  Allowed allowed(plan);
  for (const ListSegment& s : plan.segments) {
    std::int64_t excluded = 0;
    auto [endings, n] = allowed.of(s.segment, &excluded);
    if (n == 0) continue;
    if (emitter.cancelled()) return false;
    emitter.startSegment(s);
    if (!emitter.emit(endings, n)) return false;
  }
  return true;
}

bool writeSample(const ListPlan& plan, const std::vector<ListSegment>& segments,
                 std::uint64_t available, Emitter& emitter) {
  const SamplePositions drawn = samplePositions(available, plan.sampleCount, plan.seed);
  const std::vector<std::uint64_t>& positions = drawn.positions;
  Allowed allowed(plan);
  std::vector<std::uint16_t> chosen;
  size_t next = 0;  // the first position not yet passed
  std::uint64_t base = 0;
  for (const ListSegment& s : segments) {
    std::int64_t excluded = 0;
    auto [endings, n] = allowed.of(s.segment, &excluded);
    if (n == 0) continue;
    const std::uint64_t end = base + n;
    chosen.clear();
    if (!drawn.leaveOut) {
      for (; next < positions.size() && positions[next] < end; ++next) {
        chosen.push_back(endings[positions[next] - base]);
      }
    } else {
      size_t local = 0;
      for (; next < positions.size() && positions[next] < end; ++next) {
        const size_t skip = static_cast<size_t>(positions[next] - base);
        chosen.insert(chosen.end(), endings + local, endings + skip);
        local = skip + 1;
      }
      chosen.insert(chosen.end(), endings + local, endings + n);
    }
    base = end;
    if (chosen.empty()) continue;
    if (emitter.cancelled()) return false;
    emitter.startSegment(s);
    if (!emitter.emit(chosen.data(), chosen.size())) return false;
  }
  return true;
}

}  // namespace

bool parseListFormat(std::string_view name, ListFormat* out, Text* reason) {
  static const Text bad = gbk("格式只能是 txt、csv 或 vcf");
  const Text lower = toLower(name);
  if (lower == "txt") {
    *out = ListFormat::txt;
  } else if (lower == "csv") {
    *out = ListFormat::csv;
  } else if (lower == "vcf") {
    *out = ListFormat::vcf;
  } else {
    *reason = bad;
    return false;
  }
  return true;
}

std::string_view listFormatExtension(ListFormat format) {
  switch (format) {
    case ListFormat::txt:
      return "txt";
    case ListFormat::csv:
      return "csv";
    case ListFormat::vcf:
      return "vcf";
  }
  return "txt";
}

std::uint32_t addPlace(ListPlan* plan, const ListPlace& place) {
  plan->places.push_back(place);
  return static_cast<std::uint32_t>(plan->places.size() - 1);
}

bool addSegment(ListPlan* plan, std::string_view m, std::uint32_t place) {
  if (m.size() != 7) return false;
  std::uint32_t value = 0;
  for (char c : m) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  plan->segments.push_back({value, place});
  return true;
}

bool addSegments(ListPlan* plan, const SegmentList& members, std::uint32_t placeIndex,
                 Text* reason) {
  static const Text badBefore = gbk("“");
  static const Text badAfter = gbk("”不是 7 位数字的号码段");
  for (const Text& m : members) {
    if (!addSegment(plan, m, placeIndex)) {
      *reason = joinTexts(badBefore, m, badAfter);
      return false;
    }
  }
  return true;
}

ListCount countNumbers(const ListPlan& plan) {
  return countOver(plan, plan.sample ? sampleSegments(plan) : plan.segments);
}

ListReport writeNumberList(const ListPlan& plan, const ListSinkFactory& open,
                           const ListProgress& progress, const std::atomic<bool>* cancel) {
  static const Text tooFewBefore = gbk("只有 ");
  static const Text tooFewMiddle = gbk(" 个号码可供抽取，少于要抽的 ");
  static const Text tooFewAfter = gbk(" 个");
  ListReport report;
  std::unique_ptr<Output> out;
  try {
    std::vector<ListSegment> sorted;
    if (plan.sample) sorted = sampleSegments(plan);
    const ListCount count = countOver(plan, plan.sample ? sorted : plan.segments);
    report.available = count.available;
    report.excluded = count.excluded;
    if (plan.sample && plan.sampleCount > static_cast<std::uint64_t>(count.available)) {
      report.stage = ListReport::Stage::plan;
      report.problem = joinTexts(tooFewBefore, std::to_string(count.available), tooFewMiddle,
                                 std::to_string(plan.sampleCount), tooFewAfter);
      return report;
    }
    report.planned = plan.sample ? static_cast<std::int64_t>(plan.sampleCount) : count.available;

    out = std::make_unique<Output>(open, plan.format, report, progress);
    Emitter emitter(plan, *out, cancel);
    if (!out->nextFile()) return report;
    const bool ok = plan.sample ? writeSample(plan, sorted,
                                              static_cast<std::uint64_t>(count.available), emitter)
                                : writePlain(plan, emitter);
    if (ok || (emitter.cancelled() && !report.failed())) {
      // A stop keeps what is in the buffer: it holds whole records only.
      report.cancelled = !ok;
      out->closeFile();
    } else {
      out->abandon();
    }
  } catch (const std::bad_alloc&) {
    if (out) out->abandon();
    if (report.stage == ListReport::Stage::none) {
      report.stage = ListReport::Stage::memory;
      report.error = ENOMEM;
    }
  }
  return report;
}

Text listFailureMessage(const ListReport& r, const Text& fileName) {
  WriteFailure f;
  switch (r.stage) {
    case ListReport::Stage::none:
      return Text();
    case ListReport::Stage::plan:
      return r.problem;
    case ListReport::Stage::open:
      f.stage = WriteFailure::Stage::open;
      break;
    case ListReport::Stage::write:
      f.stage = WriteFailure::Stage::write;
      break;
    case ListReport::Stage::close:
      f.stage = WriteFailure::Stage::close;
      break;
    case ListReport::Stage::memory:
      f.stage = WriteFailure::Stage::memory;
      break;
  }
  f.fileName = fileName;
  f.error = r.error;
  f.written = r.written;
  f.planned = r.planned;
  f.tail = r.tail == ListReport::Tail::removed ? NumberBlockWriter::Tail::removed
           : r.tail == ListReport::Tail::left  ? NumberBlockWriter::Tail::left
                                               : NumberBlockWriter::Tail::none;
  f.tailError = r.tailError;
  f.perNumber = true;
  return writeFailureMessage(f);
}

Text splitFileName(const Text& base, int k, std::string_view extension) {
  std::string number = std::to_string(k);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return joinTexts(base, "_", number, ".", extension);
}

}  // namespace haoduan
