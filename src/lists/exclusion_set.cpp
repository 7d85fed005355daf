#include "lists/exclusion_set.h"

#include <algorithm>
#include <cstring>

#include "text/encoding.h"

namespace haoduan {
namespace {

constexpr size_t kLongestLine = 4096;

}  // namespace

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
    pending_.append(chunk);
    if (pending_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(pending_)) return true;
    started_ = true;
    if (pending_.starts_with("\xEF\xBB\xBF")) pending_.erase(0, 3);
    chunk = {};
    std::string first;
    first.swap(pending_);
    return feed(first);
  }
  while (!chunk.empty()) {
    const void* nl = std::memchr(chunk.data(), '\n', chunk.size());
    const size_t n = nl == nullptr
                         ? chunk.size()
                         : static_cast<size_t>(static_cast<const char*>(nl) - chunk.data());
    bool ok = true;
    if (nl != nullptr && pending_.empty()) {
      ok = takeLine(chunk.substr(0, n));
    } else {
      // A line is kept only up to a length no number reaches, so a file
      // without line breaks cannot fill the memory.
      pending_.append(chunk.substr(0, std::min(n, kLongestLine + 1 - pending_.size())));
      if (nl != nullptr) {
        ok = takeLine(pending_);
        pending_.clear();
      }
    }
    if (!ok) return false;
    chunk.remove_prefix(nl == nullptr ? n : n + 1);
  }
  return true;
}

bool ExclusionReader::finish() {
  if (failed()) return false;
  if (!started_) {
    started_ = true;
    if (pending_.starts_with("\xEF\xBB\xBF")) pending_.erase(0, 3);
  }
  if (pending_.empty()) return true;
  std::string last;
  last.swap(pending_);
  return takeLine(last);
}

bool ExclusionReader::takeLine(std::string_view line) {
  static const Text lineBefore = gbk("第 ");
  static const Text lineAfter = gbk(" 行不是号码：");
  static const Text tooLong = gbk(" 行太长，不是号码");
  ++line_;
  if (line.size() > kLongestLine) {
    problem_ = joinTexts(lineBefore, std::to_string(line_), tooLong);
    return false;
  }
  const ParsedNumber number = parseNumber(line);
  if (number.error == NumberError::blank) return true;
  if (!number.ok()) {
    problem_ =
        joinTexts(lineBefore, std::to_string(line_), lineAfter, numberErrorReason(number, line));
    return false;
  }
  set_.add(number);
  return true;
}

}  // namespace haoduan
