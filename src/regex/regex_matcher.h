// RegexMatcher: runs one regular expression over one GBK text and keeps every
// match with its numbered capture groups, for the caller to read by index.
//
// Matching follows the ECMAScript-style dialect the region page and the
// segment site patterns were written for: letter case ignored unless asked,
// "." never matches a line feed, "\d" is an ASCII digit, a group that took no
// part in a match reads as the empty text, and a global run resumes where the
// previous match ended (one character further after an empty match), so
// matches never overlap and come in text order. With multiLine, "^" and "$"
// also match after and before a CR or LF.
//
// Texts go in and come out as GBK; the engine (PCRE2) works on UTF-8. A
// character that GBK lacks comes back as "?".
//
// Subjects may come from a third-party server, so a run is bounded: a search
// that exceeds the engine's step, depth or memory limits ends the run there.
// The matches found before it stay, and limitHit() says the run was cut short
// so a caller can tell an incomplete list from a whole one.
//
// A matcher belongs to one thread at a time. Distinct matchers share nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "text/text.h"

namespace haoduan {

class RegexMatcher {
 public:
  RegexMatcher() = default;
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Forgets the previous run, then runs pattern over subject and keeps the
  // matches. quoteEscape turns every "#引号" in the pattern into a double
  // quote first. Returns false (and keeps no matches) when the pattern is
  // rejected; true otherwise, also when nothing matched or a limit cut the
  // run short.
  bool create(const Text& pattern, const Text& subject, bool caseSensitive = false,
              bool multiLine = true, bool global = true, bool quoteEscape = false);

  // True when the last run stopped at one of the engine's bounds (or another
  // engine error) before it had searched the whole subject: its matches are
  // the ones before that point, and later ones may be missing. False before
  // any run, after a rejected pattern and after a run that searched to the end.
  bool limitHit() const { return limitHit_; }

  // Number of matches of the last run; 0 before any run or after a rejected pattern.
  int matchCount() const;
  // Text of match i (from 1); empty for an index outside 1..matchCount().
  Text matchText(int i) const;
  // Text of group k (from 1) of match i (from 1); empty for an index out of
  // range and for a group that took no part in the match.
  Text subMatchText(int i, int k) const;

 private:
  // Start and end byte offsets into subject_ of a group of a match.
  struct Span {
    std::size_t start;
    std::size_t end;
    bool set() const { return start != kUnset; }
  };
  static constexpr std::size_t kUnset = static_cast<std::size_t>(-1);

  const Span* spanOf(int i, int k) const;

  bool haveMatches_ = false;  // the last pattern was accepted
  bool limitHit_ = false;     // the last run ended at a bound
  std::string subject_;       // UTF-8
  int groups_ = 0;            // capture groups of the last accepted pattern
  std::vector<Span> spans_;   // (groups_ + 1) spans per match: whole match, then groups
};

}  // namespace haoduan
