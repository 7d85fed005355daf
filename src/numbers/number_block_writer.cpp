#include "numbers/number_block_writer.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace haoduan {

namespace {

constexpr size_t kSuffixBytes = 6;  // four digits, CR, LF

void writeSuffix(char* p, int n) {
  p[0] = static_cast<char>('0' + n / 1000);
  p[1] = static_cast<char>('0' + n / 100 % 10);
  p[2] = static_cast<char>('0' + n / 10 % 10);
  p[3] = static_cast<char>('0' + n % 10);
  p[4] = '\r';
  p[5] = '\n';
}

// Copies the member in front of every suffix of one laid-out block. A fixed
// size lets the compiler turn each copy into a few moves.
template <size_t N>
void patchFixed(char* block, const char* member) {
  constexpr size_t line = N + kSuffixBytes;
  for (int i = 0; i < NumberBlockWriter::kLinesPerBlock; ++i) {
    std::memcpy(block + static_cast<size_t>(i) * line, member, N);
  }
}

void patchAny(char* block, std::string_view member) {
  const size_t line = member.size() + kSuffixBytes;
  for (int i = 0; i < NumberBlockWriter::kLinesPerBlock; ++i) {
    std::memcpy(block + static_cast<size_t>(i) * line, member.data(), member.size());
  }
}

void patch(char* block, std::string_view member) {
  const char* m = member.data();
  switch (member.size()) {
    case 0:
      return;
    case 1:
      return patchFixed<1>(block, m);
    case 2:
      return patchFixed<2>(block, m);
    case 3:
      return patchFixed<3>(block, m);
    case 4:
      return patchFixed<4>(block, m);
    case 5:
      return patchFixed<5>(block, m);
    case 6:
      return patchFixed<6>(block, m);
    case 7:
      return patchFixed<7>(block, m);
    case 8:
      return patchFixed<8>(block, m);
    case 9:
      return patchFixed<9>(block, m);
    case 10:
      return patchFixed<10>(block, m);
    case 11:
      return patchFixed<11>(block, m);
    default:
      return patchAny(block, member);
  }
}

}  // namespace

NumberBlockWriter::NumberBlockWriter(OutputSink& sink, size_t bufferBytes)
    : sink_(sink), capacity_(std::max<size_t>(bufferBytes, 64)), buffer_(new char[capacity_]) {}

bool NumberBlockWriter::add(std::string_view member) {
  if (failed()) return false;
  const size_t blockBytes = (member.size() + kSuffixBytes) * kLinesPerBlock;
  // Counted before any byte of the block is written, so a write that stops
  // inside the block leaves it incomplete.
  blocks_.add(blockBytes, 1);
  if (blockBytes <= capacity_) return addPatched(member, blockBytes);
  return addStreamed(member, blockBytes);
}

bool NumberBlockWriter::addPatched(std::string_view member, size_t blockBytes) {
  if (layoutMember_ != member.size()) {
    if (used_ > 0 && !flush()) return false;
    buildLayout(member.size());
  }
  char* block = buffer_.get() + slotsUsed_ * blockBytes;
  // Most lists repeat no member, but a slot that already holds this one
  // needs no copying.
  if (!slotPatched_[slotsUsed_] || std::memcmp(block, member.data(), member.size()) != 0) {
    patch(block, member);
    slotPatched_[slotsUsed_] = true;
  }
  ++slotsUsed_;
  used_ += blockBytes;
  if (slotsUsed_ == slots_) return flush();
  return true;
}

bool NumberBlockWriter::addStreamed(std::string_view member, size_t) {
  if (layoutMember_ != kNoLayout) {
    if (used_ > 0 && !flush()) return false;
    layoutMember_ = kNoLayout;
  }
  char suffix[kSuffixBytes];
  for (int i = 0; i < kLinesPerBlock; ++i) {
    writeSuffix(suffix, i);
    if (!put(member.data(), member.size()) || !put(suffix, kSuffixBytes)) return false;
  }
  return true;
}

bool NumberBlockWriter::put(const char* bytes, size_t n) {
  while (n > 0) {
    if (used_ == capacity_ && !flush()) return false;
    size_t k = std::min(n, capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes, k);
    used_ += k;
    bytes += k;
    n -= k;
  }
  return true;
}

void NumberBlockWriter::buildLayout(size_t memberBytes) {
  const size_t line = memberBytes + kSuffixBytes;
  const size_t blockBytes = line * kLinesPerBlock;
  slots_ = capacity_ / blockBytes;
  slotPatched_.reset(new bool[slots_]);
  for (size_t s = 0; s < slots_; ++s) {
    char* block = buffer_.get() + s * blockBytes;
    for (int i = 0; i < kLinesPerBlock; ++i) {
      writeSuffix(block + static_cast<size_t>(i) * line + memberBytes, i);
    }
    slotPatched_[s] = memberBytes == 0;
  }
  layoutMember_ = memberBytes;
  slotsUsed_ = 0;
  used_ = 0;
}

bool NumberBlockWriter::flush() {
  if (failed()) return false;
  bool ok = writeAll(buffer_.get(), used_);
  used_ = 0;
  slotsUsed_ = 0;
  return ok;
}

bool NumberBlockWriter::writeAll(const char* bytes, size_t n) {
  size_t done = 0;
  const int err = n > 0 ? sink_.write(bytes, n, &done) : 0;
  written_ += done;
  blocks_.reached(written_);
  if (err != 0) {
    fail(err);
    return false;
  }
  return true;
}

void NumberBlockWriter::fail(int err) {
  status_.fail(WriteStatus::Stage::write, err);
  written_ = blocks_.cutPartial(sink_, &status_);
}

void NumberBlockWriter::abandon() {
  used_ = 0;
  slotsUsed_ = 0;
  if (!failed()) fail(ECANCELED);
}

}  // namespace haoduan
