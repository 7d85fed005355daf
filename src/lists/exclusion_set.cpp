#include "lists/exclusion_set.h"

#include "text/encoding.h"

namespace haoduan {

void ExclusionSet::add(const ParsedNumber& number) {
  std::unique_ptr<SuffixBits>& bits = bySegment_[number.segment()];
  if (!bits) bits = std::make_unique<SuffixBits>();
  // The digits after the seventh fix the start of the range; each missing
  // one makes it ten times wider.
  int first = 0;
  int span = 10000;
  for (int i = 7; i < number.length; ++i) {
    span /= 10;
    first += (number.digits[i] - '0') * span;
  }
  if (span == 10000) {
    bits->set();
  } else {
    for (int s = first; s < first + span; ++s) bits->set(static_cast<size_t>(s));
  }
  ++entries_;
}

bool ExclusionReader::feed(std::string_view chunk) {
  if (failed()) return false;
  if (!started_) {
    // The byte-order mark may itself arrive in pieces.
    head_.append(chunk);
    if (head_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(head_)) return true;
    started_ = true;
    if (head_.starts_with("\xEF\xBB\xBF")) head_.erase(0, 3);
    std::string first;
    first.swap(head_);
    return feed(first);
  }
  return lines_.feed(chunk, [this](std::string_view line) { return takeLine(line); });
}

bool ExclusionReader::finish() {
  if (failed()) return false;
  if (!started_) {
    // Fewer than three bytes in all, the start of a mark but not a whole one.
    started_ = true;
    std::string first;
    first.swap(head_);
    if (!feed(first)) return false;
  }
  return lines_.finish([this](std::string_view line) { return takeLine(line); });
}

bool ExclusionReader::takeLine(std::string_view line) {
  ++line_;
  if (line.size() > LineReader::kLongestLine) {
    status_ = Status::invalidArgument("第 " + std::to_string(line_) + " 行太长，不是号码");
    return false;
  }
  const ParsedNumber number = parseNumber(line);
  if (number.error == NumberError::blank) return true;
  if (!number.ok()) {
    status_ = Status::invalidArgument("第 " + std::to_string(line_) + " 行不是号码：" +
                                      gbkToUtf8(numberErrorReason(number, line)));
    return false;
  }
  set_.add(number);
  return true;
}

}  // namespace haoduan
