#include "numbers/record_encoder.h"

#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A content line longer than this many bytes is folded in a vCard.
constexpr size_t kVcardLineBytes = 75;
constexpr size_t kNumberDigits = 11;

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

class LineEncoder : public RecordEncoder {
 public:
  void startSegment(std::uint32_t segment, const RecordPlace&) override {
    segmentDigits(segment, segment_);
  }
  size_t recordBytes() const override { return kNumberDigits + 2; }
  char* encode(char* p, const std::uint16_t* endings, size_t n) override {
    const auto& digits = suffixDigits();
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(p, segment_, 7);
      std::memcpy(p + 7, digits[endings[i]].data(), 4);
      p[11] = '\r';
      p[12] = '\n';
      p += 13;
    }
    return p;
  }

 private:
  char segment_[7] = {};
};

std::string csvField(std::string_view utf8) {
  // A cell a spreadsheet would take for a formula (a place name from an
  // imported file may begin with anything) is led by an apostrophe, which
  // spreadsheets show as text and do not display.
  std::string text;
  if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos) {
    text = "'";
  }
  text += utf8;
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

class CsvEncoder : public RecordEncoder {
 public:
  // CSV files are UTF-8, so their own words are UTF-8 literals, never converted.
  std::string_view fileHeader() const override { return header_; }
  void startSegment(std::uint32_t segment, const RecordPlace& place) override {
    segmentDigits(segment, segment_);
    static const std::string unknown = "未知";
    auto column = [](const Text& gbkText) {
      return csvField(gbkText.empty() ? unknown : gbkToUtf8(gbkText));
    };
    // Appended piece by piece: "," + std::string&& makes GCC 12 at -O3 warn
    // (-Wrestrict) about a copy inside the library.
    tail_.clear();
    for (const Text* field : {&place.province, &place.city, &place.carrier}) {
      tail_ += ',';
      tail_ += column(*field);
    }
    tail_ += "\r\n";
  }
  size_t recordBytes() const override { return kNumberDigits + tail_.size(); }
  char* encode(char* p, const std::uint16_t* endings, size_t n) override {
    const auto& digits = suffixDigits();
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(p, segment_, 7);
      std::memcpy(p + 7, digits[endings[i]].data(), 4);
      std::memcpy(p + 11, tail_.data(), tail_.size());
      p += 11 + tail_.size();
    }
    return p;
  }

 private:
  const std::string header_ = std::string(kUtf8Bom) + "号码,省份,城市,运营商\r\n";
  char segment_[7] = {};
  std::string tail_;
};

// A text value of a vCard (UTF-8): backslash, comma, semicolon and line
// breaks escaped, other control characters dropped.
std::string vcardText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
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
// bytes (continuations start with a space) without cutting a UTF-8
// character. *at receives, for each byte of line, where it landed in out.
void appendFolded(std::string& out, std::string_view line, std::vector<size_t>* at) {
  size_t limit = kVcardLineBytes;
  size_t from = 0;
  auto copy = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) at->push_back(out.size() + i);
    out.append(line.substr(from, n));
    from += n;
  };
  while (line.size() - from > limit) {
    copy(utf8WholeBytes(line.substr(from, limit)));
    out.append("\r\n ");
    limit = kVcardLineBytes - 1;
  }
  copy(line.size() - from);
  out.append("\r\n");
}

// A decimal counter kept as text, so that a card's running number costs an
// increment rather than a conversion.
class Counter {
 public:
  void increment() {
    ++value_;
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
  // Digits of the next value, and how many values from the next on have them.
  size_t nextLength() const { return digitsOf(value_ + 1); }
  std::uint64_t valuesOfNextLength() const {
    const size_t length = nextLength();
    if (length >= 20) return UINT64_MAX - value_;
    std::uint64_t limit = 1;
    for (size_t i = 0; i < length; ++i) limit *= 10;
    return limit - 1 - value_;
  }

 private:
  static size_t digitsOf(std::uint64_t v) {
    size_t n = 1;
    while (v >= 10) {
      v /= 10;
      ++n;
    }
    return n;
  }
  std::uint64_t value_ = 0;
  char digits_[24] = {'0'};
  size_t length_ = 1;
};

// Cards are laid out once for each length of the running number, folded as
// the name requires; each card then copies the layout and patches the
// running number (twice) and the phone number in where they landed.
class VcardEncoder : public RecordEncoder {
 public:
  explicit VcardEncoder(const Text& nameGbk) : name_(vcardText(gbkToUtf8(nameGbk))) {}

  void startSegment(std::uint32_t segment, const RecordPlace&) override {
    segmentDigits(segment, segment_);
  }
  size_t recordBytes() const override {
    layoutFor(counter_.nextLength());
    return card_.size();
  }
  std::uint64_t recordsOfThisSize() const override { return counter_.valuesOfNextLength(); }

  char* encode(char* p, const std::uint16_t* endings, size_t n) override {
    const auto& digits = suffixDigits();
    layoutFor(counter_.nextLength());
    for (size_t i = 0; i < n; ++i) {
      counter_.increment();
      const std::string_view label = counter_.view();
      assert(label.size() == labelLength_);
      char number[kNumberDigits];
      std::memcpy(number, segment_, 7);
      std::memcpy(number + 7, digits[endings[i]].data(), 4);
      std::memcpy(p, card_.data(), card_.size());
      for (const Piece& piece : pieces_) {
        const char* from = piece.number ? number : label.data();
        std::memcpy(p + piece.to, from + piece.from, piece.bytes);
      }
      p += card_.size();
    }
    return p;
  }

 private:
  // A run of varying bytes (of the running number or the phone number)
  // that landed next to each other in the card.
  struct Piece {
    bool number;
    size_t from;
    size_t to;
    size_t bytes;
  };

  void layoutFor(size_t labelLength) const {
    if (labelLength == labelLength_ && !card_.empty()) return;
    const std::string label(labelLength, '0');
    const std::string number(kNumberDigits, '0');
    card_ = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    std::vector<size_t> fn, n, tel;
    appendFolded(card_, "FN:" + name_ + label, &fn);
    appendFolded(card_, "N:;" + name_ + label + ";;;", &n);
    appendFolded(card_, "TEL;TYPE=CELL:" + number, &tel);
    card_ += "END:VCARD\r\n";
    // Where each varying byte landed: the running number twice, the phone number.
    pieces_.clear();
    auto place = [&](bool isNumber, size_t from, size_t to) {
      if (!pieces_.empty()) {
        Piece& last = pieces_.back();
        if (last.number == isNumber && last.from + last.bytes == from &&
            last.to + last.bytes == to) {
          ++last.bytes;
          return;
        }
      }
      pieces_.push_back({isNumber, from, to, 1});
    };
    const size_t labelAt = 3 + name_.size();  // after "FN:" or "N:;" and the name
    for (size_t i = 0; i < labelLength; ++i) place(false, i, fn[labelAt + i]);
    for (size_t i = 0; i < labelLength; ++i) place(false, i, n[labelAt + i]);
    for (size_t i = 0; i < kNumberDigits; ++i) place(true, i, tel[14 + i]);
    labelLength_ = labelLength;
  }

  std::string name_;  // UTF-8, escaped
  char segment_[7] = {};
  Counter counter_;
  // The layout for running numbers of labelLength_ digits; made on demand.
  mutable std::string card_;
  mutable std::vector<Piece> pieces_;
  mutable size_t labelLength_ = 0;
};

}  // namespace

std::unique_ptr<RecordEncoder> makeLineEncoder() {
  return std::make_unique<LineEncoder>();
}
std::unique_ptr<RecordEncoder> makeCsvEncoder() {
  return std::make_unique<CsvEncoder>();
}
std::unique_ptr<RecordEncoder> makeVcardEncoder(const Text& nameGbk) {
  return std::make_unique<VcardEncoder>(nameGbk);
}

}  // namespace haoduan
