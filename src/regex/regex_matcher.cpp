#include "regex/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>

#include "text/encoding.h"
#include "text/utf8_text.h"

namespace haoduan {
namespace {

// Bounds on one search, so that a hostile page or a pattern that backtracks
// catastrophically ends the run instead of hanging the job. The system's
// patterns over real pages stay far below them.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr PCRE2_SIZE kHeapLimitKiB = 64 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 1024 * 1024;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

// PCRE2's "^" and "$" under PCRE2_MULTILINE know one newline convention
// only, while the dialect we follow lets them match next to either a CR or
// an LF, with "." still excluding only the LF. So in multi-line mode the
// anchors outside character classes become the equivalent look-arounds.
// POSIX-style "[:" inside a class is made a literal "[", as the dialect reads it.
std::string translatePattern(std::string_view p, bool multiLine) {
  std::string out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\') {
      out += c;
      if (i + 1 < p.size()) out += p[++i];
      continue;
    }
    if (inClass) {
      if (c == ']') {
        inClass = false;
      } else if (c == '[' && i + 1 < p.size() &&
                 (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
        out += "\\[";
        continue;
      }
      out += c;
      continue;
    }
    if (c == '[') {
      inClass = true;
    } else if (multiLine && c == '^') {
      out += "(?<![^\\n\\r])";
      continue;
    } else if (multiLine && c == '$') {
      out += "(?![^\\n\\r])";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

bool RegexMatcher::create(const Text& pattern, const Text& subject, bool caseSensitive,
                          bool multiLine, bool global, bool quoteEscape) {
  haveMatches_ = false;
  limitHit_ = false;
  groups_ = 0;
  spans_.clear();
  subject_.clear();
  const Text unquoted = quoteEscape ? withQuoteMarks(pattern) : pattern;

  const std::string source = translatePattern(gbkToUtf8(unquoted), multiLine);
  subject_ = gbkToUtf8(subject);

  std::unique_ptr<pcre2_compile_context, CompileContextFree> cctx(
      pcre2_compile_context_create(nullptr));
  if (!cctx) return false;
  pcre2_set_newline(cctx.get(), PCRE2_NEWLINE_LF);
  uint32_t options = PCRE2_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_DOLLAR_ENDONLY |
                     PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeFree> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &errorCode,
                    &errorOffset, cctx.get()));
  if (!code) return false;
  // Without JIT support the interpreter runs the same pattern; nothing to do.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);

  std::unique_ptr<pcre2_match_context, MatchContextFree> mctx(pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!mctx || !data) return false;
  pcre2_set_match_limit(mctx.get(), kMatchLimit);
  pcre2_set_depth_limit(mctx.get(), kDepthLimit);
  pcre2_set_heap_limit(mctx.get(), kHeapLimitKiB);
  std::unique_ptr<pcre2_jit_stack, JitStackFree> jitStack(
      pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
  if (jitStack) pcre2_jit_stack_assign(mctx.get(), nullptr, jitStack.get());

  uint32_t captures = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  groups_ = static_cast<int>(captures);
  haveMatches_ = true;

  const auto* subj = reinterpret_cast<PCRE2_SPTR>(subject_.data());
  const std::size_t length = subject_.size();
  const std::size_t perMatch = captures + 1;
  uint32_t matchOptions = 0;
  std::size_t offset = 0;
  while (offset <= length) {
    int rc = pcre2_match(code.get(), subj, length, offset, matchOptions, data.get(), mctx.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // Deep recursion outgrew the JIT stack; the interpreter keeps its
      // frames on the heap under its own limits.
      rc = pcre2_match(code.get(), subj, length, offset, matchOptions | PCRE2_NO_JIT, data.get(),
                       mctx.get());
    }
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // A limit (or another engine error): the run ends with what it found,
    // and says so.
    if (rc <= 0) {
      limitHit_ = true;
      break;
    }
    // The subject came from iconv and offsets stay on character starts, so
    // one validity check is enough.
    matchOptions |= PCRE2_NO_UTF_CHECK;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    for (std::size_t k = 0; k < perMatch; ++k) {
      if (k < static_cast<std::size_t>(rc) && ov[2 * k] != PCRE2_UNSET) {
        spans_.push_back({ov[2 * k], std::max(ov[2 * k], ov[2 * k + 1])});
      } else {
        spans_.push_back({kUnset, kUnset});
      }
    }
    if (!global) break;
    const std::size_t end = ov[1];
    std::size_t next = end;
    if (ov[0] >= end || end <= offset) {
      // An empty match: go on one character further so the run advances.
      const std::size_t from = std::max(end, offset);
      if (from >= length) break;
      next = from + utf8LeadLength(static_cast<unsigned char>(subject_[from]));
    }
    offset = next;
  }
  return true;
}

int RegexMatcher::matchCount() const {
  if (!haveMatches_) return 0;
  return static_cast<int>(spans_.size() / static_cast<std::size_t>(groups_ + 1));
}

const RegexMatcher::Span* RegexMatcher::spanOf(int i, int k) const {
  if (i < 1 || i > matchCount() || k < 0 || k > groups_) return nullptr;
  const Span& s = spans_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(groups_ + 1) +
                         static_cast<std::size_t>(k)];
  return s.set() ? &s : nullptr;
}

Text RegexMatcher::matchText(int i) const {
  const Span* s = spanOf(i, 0);
  if (!s) return Text();
  return utf8ToGbk(std::string_view(subject_).substr(s->start, s->end - s->start));
}

Text RegexMatcher::subMatchText(int i, int k) const {
  if (k < 1) return Text();
  const Span* s = spanOf(i, k);
  if (!s) return Text();
  return utf8ToGbk(std::string_view(subject_).substr(s->start, s->end - s->start));
}

}  // namespace haoduan
