#include "numbers/segment_tokens.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "numbers/segment_facts.h"

namespace haoduan {
namespace {

// What a byte may begin: part of a token, ASCII white space, or a character
// (or the start of a sequence) that needs a look at the bytes after it.
enum ByteClass : unsigned char { kPlain, kSpace, kLead };

struct ClassTable {
  unsigned char of[256];
};

constexpr ClassTable makeClasses(TokenEncoding encoding) {
  ClassTable t{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t.of[c] = kSpace;
  if (encoding == TokenEncoding::gbk) {
    for (int b = 0x81; b <= 0xFE; ++b) t.of[b] = kLead;
  } else {
    // U+3000 and U+2028/2029; the byte-order mark (EF) is looked for at
    // the start only, so that full-width digits (EF BC ..) cost nothing.
    t.of[0xE2] = t.of[0xE3] = kLead;
  }
  return t;
}

constexpr ClassTable kGbkClasses = makeClasses(TokenEncoding::gbk);
constexpr ClassTable kUtf8Classes = makeClasses(TokenEncoding::utf8);

const ClassTable& classesOf(TokenEncoding encoding) {
  return encoding == TokenEncoding::gbk ? kGbkClasses : kUtf8Classes;
}

bool isGbkTrail(unsigned char b) {
  return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The character (or lone byte) at the front of n bytes.
struct Unit {
  enum Kind : unsigned char {
    token,  // bytes of a token
    space,  // a separator
    skip,   // the byte-order mark
    cut,    // the bytes end before it can be told: wait for more
  } kind;
  std::size_t bytes;
};

Unit gbkUnit(const unsigned char* b, std::size_t n, bool last) {
  if (kGbkClasses.of[b[0]] != kLead) {
    return {kGbkClasses.of[b[0]] == kSpace ? Unit::space : Unit::token, 1};
  }
  if (n < 2) return last ? Unit{Unit::token, 1} : Unit{Unit::cut, 0};
  // A lead byte without a trail stands alone, so the byte after it is read
  // for itself (a line break after a stray byte still ends the line).
  if (!isGbkTrail(b[1])) return {Unit::token, 1};
  if (b[0] == 0xA1 && b[1] == 0xA1) return {Unit::space, 2};  // U+3000
  return {Unit::token, 2};
}

Unit utf8Unit(const unsigned char* b, std::size_t n, bool last, bool atStart) {
  if (kUtf8Classes.of[b[0]] != kLead && !(atStart && b[0] == 0xEF)) {
    return {kUtf8Classes.of[b[0]] == kSpace ? Unit::space : Unit::token, 1};
  }
  static constexpr unsigned char kSequences[][3] = {
      {0xE3, 0x80, 0x80},  // U+3000
      {0xE2, 0x80, 0xA8},  // U+2028
      {0xE2, 0x80, 0xA9},  // U+2029
      {0xEF, 0xBB, 0xBF},  // the byte-order mark
  };
  constexpr std::size_t kMark = 3;
  for (std::size_t k = 0; k < std::size(kSequences); ++k) {
    if (kSequences[k][0] != b[0] || (k == kMark && !atStart)) continue;
    const std::size_t have = std::min<std::size_t>(n, 3);
    if (std::memcmp(b, kSequences[k], have) != 0) continue;
    if (have == 3) return {k == kMark ? Unit::skip : Unit::space, 3};
    if (!last) return {Unit::cut, 0};
  }
  // Any other byte is one of a token's: a sequence looked for never starts
  // inside another character, so the bytes after it are read for themselves.
  return {Unit::token, 1};
}

Unit unitAt(TokenEncoding encoding, const unsigned char* b, std::size_t n, bool last,
            bool atStart) {
  return encoding == TokenEncoding::gbk ? gbkUnit(b, n, last) : utf8Unit(b, n, last, atStart);
}

constexpr std::uint32_t kSegmentsPerBlock = 10000;
constexpr std::uint32_t kFirstBlock = kFirstMobileSegment / kSegmentsPerBlock;
constexpr std::uint32_t kBlocks = kLastMobileSegment / kSegmentsPerBlock - kFirstBlock + 1;

}  // namespace

std::string_view SegmentToken::member() const {
  // Seven bytes that spell a segment are seven ASCII digits.
  if (segment == 0 || text.size() == 7) return text;
  return segmentDigits(segment);
}

std::uint32_t segmentOfToken(std::string_view token, TokenEncoding encoding) {
  const auto* b = reinterpret_cast<const unsigned char*>(token.data());
  const std::size_t n = token.size();
  if (n < 7 || n > 21) return 0;  // seven digits of one to three bytes
  std::uint32_t value = 0;
  int digits = 0;
  for (std::size_t i = 0; i < n;) {
    unsigned d;
    if (b[i] >= '0' && b[i] <= '9') {
      d = b[i] - '0';
      i += 1;
    } else if (encoding == TokenEncoding::gbk && i + 1 < n && b[i] == 0xA3 && b[i + 1] >= 0xB0 &&
               b[i + 1] <= 0xB9) {
      d = b[i + 1] - 0xB0u;
      i += 2;
    } else if (encoding == TokenEncoding::utf8 && i + 2 < n && b[i] == 0xEF && b[i + 1] == 0xBC &&
               b[i + 2] >= 0x90 && b[i + 2] <= 0x99) {
      d = b[i + 2] - 0x90u;
      i += 3;
    } else {
      return 0;
    }
    if (++digits > 7) return 0;
    value = value * 10 + d;
  }
  return digits == 7 && value >= kFirstMobileSegment && value <= kLastMobileSegment ? value : 0;
}

std::string_view segmentDigits(std::uint32_t segment) {
  // Never freed: a view handed out stays valid for as long as anyone may
  // hold it, a job thread at exit included.
  static std::once_flag made[kBlocks];
  static char* blocks[kBlocks];
  const std::uint32_t block = segment / kSegmentsPerBlock - kFirstBlock;
  std::call_once(made[block], [block] {
    char* digits = new char[kSegmentsPerBlock * 7];
    for (std::uint32_t k = 0; k < kSegmentsPerBlock; ++k) {
      std::uint32_t v = (kFirstBlock + block) * kSegmentsPerBlock + k;
      for (int d = 6; d >= 0; --d, v /= 10) digits[k * 7 + d] = static_cast<char>('0' + v % 10);
    }
    blocks[block] = digits;
  });
  return {blocks[block] + (segment % kSegmentsPerBlock) * 7, 7};
}

void readSegmentTokens(std::string_view text, TokenEncoding encoding,
                       const SegmentTokenSink& onToken) {
  SegmentTokenReader reader(encoding, onToken);
  // One piece, read as the last: nothing is held back or copied, so every
  // token is a view into the text.
  reader.scan(text.data(), text.size(), true);
}

bool endsInTokenSpace(std::string_view text, TokenEncoding encoding) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n == 0) return false;
  if (encoding == TokenEncoding::utf8) {
    // No looked-for sequence starts inside another character: the end alone tells.
    if (kUtf8Classes.of[b[n - 1]] == kSpace) return true;
    if (n < 3) return false;
    const Unit lastThree = utf8Unit(b + n - 3, 3, true, false);
    return lastThree.kind == Unit::space && lastThree.bytes == 3;
  }
  // The last GBK character is found from the front: a trail byte can look
  // like a lead byte.
  Unit last{Unit::token, 0};
  for (std::size_t i = 0; i < n; i += last.bytes) last = gbkUnit(b + i, n - i, true);
  return last.kind == Unit::space;
}

SegmentTokenReader::SegmentTokenReader(TokenEncoding encoding, SegmentTokenSink onToken)
    : encoding_(encoding), onToken_(std::move(onToken)) {}

void SegmentTokenReader::emit(std::string_view token) {
  onToken_(SegmentToken{token, segmentOfToken(token, encoding_)});
}

void SegmentTokenReader::feed(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // First the character the last piece cut off, completed from this one.
  while (heldN_ > 0 && n > 0) {
    unsigned char b[3];
    std::memcpy(b, held_, heldN_);
    const std::size_t take = std::min(n, sizeof b - heldN_);
    std::memcpy(b + heldN_, p, take);
    const Unit unit = unitAt(encoding_, b, heldN_ + take, false, atStart_);
    if (unit.kind == Unit::cut) {  // still too short: this piece was all of it
      std::memcpy(held_, b, heldN_ + take);
      heldN_ += take;
      return;
    }
    atStart_ = false;
    if (unit.kind == Unit::space && !carry_.empty()) {
      emit(carry_);
      carry_.clear();
    } else if (unit.kind == Unit::token) {
      carry_.append(reinterpret_cast<const char*>(b), unit.bytes);
    }
    if (unit.bytes >= heldN_) {
      p += unit.bytes - heldN_;
      n -= unit.bytes - heldN_;
      heldN_ = 0;
    } else {
      std::memmove(held_, held_ + unit.bytes, heldN_ - unit.bytes);
      heldN_ -= unit.bytes;
    }
  }
  scan(p, n, false);
}

void SegmentTokenReader::finish() {
  if (heldN_ > 0) {
    const std::string held(held_, heldN_);
    heldN_ = 0;
    scan(held.data(), held.size(), true);
  } else if (!carry_.empty()) {
    emit(carry_);
  }
  carry_.clear();
}

void SegmentTokenReader::scan(const char* p, std::size_t n, bool last) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  const ClassTable& classes = classesOf(encoding_);
  bool open = !carry_.empty();  // a token is being read
  std::size_t start = 0;        // where its bytes in this piece begin
  const auto endToken = [&](std::size_t at) {
    if (!open) return;
    open = false;
    if (carry_.empty()) {
      emit({p + start, at - start});
      return;
    }
    carry_.append(p + start, at - start);
    emit(carry_);
    carry_.clear();
  };
  std::size_t i = 0;
  std::size_t end = n;  // where the bytes held for the next piece begin
  if (atStart_ && n > 0 && encoding_ == TokenEncoding::utf8 && b[0] == 0xEF) {
    const Unit mark = utf8Unit(b, n, last, true);
    if (mark.kind == Unit::cut) {
      heldN_ = n;
      std::memcpy(held_, p, n);
      return;
    }
    if (mark.kind == Unit::skip) i = mark.bytes;
  }
  while (i < n) {
    const unsigned char c = classes.of[b[i]];
    if (c == kPlain) {
      if (!open) {
        open = true;
        start = i;
      }
      ++i;
      continue;
    }
    if (c == kSpace) {
      endToken(i);
      ++i;
      continue;
    }
    const Unit unit = unitAt(encoding_, b + i, n - i, last, atStart_ && i == 0);
    if (unit.kind == Unit::cut) {
      end = i;
      heldN_ = n - i;
      std::memcpy(held_, p + i, heldN_);
      break;
    }
    if (unit.kind == Unit::token) {
      if (!open) {
        open = true;
        start = i;
      }
    } else if (unit.kind == Unit::space) {
      endToken(i);
    }
    i += unit.bytes;
  }
  if (end > 0) atStart_ = false;
  if (last) {
    endToken(end);
  } else if (open) {
    carry_.append(p + start, end - start);
  }
}

}  // namespace haoduan
