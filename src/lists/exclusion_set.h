// Numbers that must never be written (an opt-out list). An entry of 7 to 11
// digits leaves out every number that begins with it: one number, a
// thousand, or a whole segment. Kept per segment, as one bit per number of
// each segment an entry touches, so memory follows the segments touched
// (1.25 kB each), never the size of the number space.
//
// Filled by one thread; read-only while lists are written, from any thread.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lists/line_reader.h"
#include "lists/phone_number.h"
#include "text/status.h"
#include "text/text.h"

namespace haoduan {

using SuffixBits = std::bitset<10000>;

class ExclusionSet {
 public:
  // Leaves out the numbers that begin with number's digits. number.ok().
  void add(const ParsedNumber& number);

  // The left-out endings of one segment, or null when no entry touches it.
  const SuffixBits* of(std::uint32_t segment) const {
    auto it = bySegment_.find(segment);
    return it == bySegment_.end() ? nullptr : it->second.get();
  }
  std::int64_t entries() const { return entries_; }
  std::int64_t segmentsTouched() const { return static_cast<std::int64_t>(bySegment_.size()); }

 private:
  std::unordered_map<std::uint32_t, std::unique_ptr<SuffixBits>> bySegment_;
  std::int64_t entries_ = 0;
};

// Reads an opt-out file's bytes in chunks of any size: one number per line in
// the forms parseNumber reads, white space around it and blank lines
// ignored, a UTF-8 byte-order mark at the start skipped. A line that is not a
// number stops the reading: a list meant to keep people from being contacted
// must not lose an entry without the user knowing.
class ExclusionReader {
 public:
  explicit ExclusionReader(ExclusionSet& set) : set_(set) {}

  // Takes the next bytes. False once a line was not a number.
  bool feed(std::string_view chunk);
  // Takes the last line when the file does not end in a line break.
  bool finish();

  bool failed() const { return !status_.ok(); }
  // Where and why reading stopped, an invalid argument: "第 3 行不是号码：号码里不能有“a”".
  const Status& status() const { return status_; }
  std::int64_t lines() const { return line_; }

 private:
  bool takeLine(std::string_view line);

  ExclusionSet& set_;
  LineReader lines_;
  std::string head_;  // the first bytes, until they show whether a byte-order mark starts the file
  std::int64_t line_ = 0;
  bool started_ = false;
  Status status_;
};

}  // namespace haoduan
