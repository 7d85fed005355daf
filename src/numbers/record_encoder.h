// The encoders of the list formats: each turns the numbers of one segment
// into records (a line, a CSV row, a vCard) and is the one owner of their
// bytes and of their exact sizes, so whoever lays records into a buffer asks
// the encoder how much room the next ones take and never estimates.
//
// Formats, all with CR LF line ends:
//   line  one number per line (the number file's own line).
//   csv   UTF-8 with a byte-order mark (so spreadsheet programs read the
//         Chinese correctly), the header 号码,省份,城市,运营商, then one row
//         per number; fields are quoted only when they hold a comma or quote,
//         and a field beginning with = + - @ (or a tab or CR), which a
//         spreadsheet would run as a formula, is led by an apostrophe.
//   vcard one vCard 3.0 per number, UTF-8: FN and N are the name prefix and a
//         running number (号码1, 号码2, ... across all files of a split), TEL is
//         the number with TYPE=CELL; lines longer than 75 bytes are folded
//         without cutting a character.
//
// An encoder belongs to one writer on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

namespace haoduan {

// The columns a CSV row gives its segment (GBK; empty means 未知).
struct RecordPlace {
  Text province;
  Text city;
  Text carrier;
};

class RecordEncoder {
 public:
  virtual ~RecordEncoder() = default;

  // Bytes at the start of every file (the CSV header); empty for most.
  virtual std::string_view fileHeader() const { return {}; }
  // The segment (seven digits as a number, 1300360) the next endings belong
  // to, and where it belongs.
  virtual void startSegment(std::uint32_t segment, const RecordPlace& place) = 0;
  // The exact size of the next record, and how many records from the next
  // one on have that same size (at least 1).
  virtual std::size_t recordBytes() const = 0;
  virtual std::uint64_t recordsOfThisSize() const { return UINT64_MAX; }
  // Writes the records of the numbers segment + ending for n endings
  // (n <= recordsOfThisSize()) at p: exactly n * recordBytes() bytes.
  // Returns the end of what it wrote.
  virtual char* encode(char* p, const std::uint16_t* endings, std::size_t n) = 0;
};

std::unique_ptr<RecordEncoder> makeLineEncoder();
std::unique_ptr<RecordEncoder> makeCsvEncoder();
// nameGbk: the prefix of each card's name, before its running number.
std::unique_ptr<RecordEncoder> makeVcardEncoder(const Text& nameGbk);

}  // namespace haoduan
