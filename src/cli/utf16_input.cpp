#include "cli/utf16_input.h"

namespace haoduan::cli {
namespace {

void appendUtf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

constexpr unsigned kReplacement = 0xFFFD;

}  // namespace

bool Utf16Input::feed(const char* p, size_t n) {
  if (mode_ == Mode::bytes) return sink_(p, n);
  if (mode_ == Mode::undecided) {
    held_.append(p, n);
    if (held_.size() < 2) return true;
    const auto b0 = static_cast<unsigned char>(held_[0]);
    const auto b1 = static_cast<unsigned char>(held_[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      mode_ = Mode::littleEndian;
    } else if (b0 == 0xFE && b1 == 0xFF) {
      mode_ = Mode::bigEndian;
    } else {
      mode_ = Mode::bytes;
      std::string first;
      first.swap(held_);
      return sink_(first.data(), first.size());
    }
    std::string rest = held_.substr(2);
    held_.clear();
    return decode(rest.data(), rest.size(), false);
  }
  return decode(p, n, false);
}

bool Utf16Input::finish() {
  if (mode_ == Mode::undecided || mode_ == Mode::bytes) {
    std::string rest;
    rest.swap(held_);
    return rest.empty() || sink_(rest.data(), rest.size());
  }
  return decode(nullptr, 0, true);
}

bool Utf16Input::decode(const char* p, size_t n, bool last) {
  held_.append(p, n);
  std::string out;
  out.reserve(held_.size() / 2 * 3);
  size_t i = 0;
  for (; i + 1 < held_.size(); i += 2) {
    const auto a = static_cast<unsigned char>(held_[i]);
    const auto b = static_cast<unsigned char>(held_[i + 1]);
    const unsigned unit = mode_ == Mode::littleEndian ? (a | (b << 8)) : ((a << 8) | b);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (highSurrogate_) appendUtf8(out, kReplacement);
      highSurrogate_ = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (highSurrogate_) {
        appendUtf8(out, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        highSurrogate_ = 0;
      } else {
        appendUtf8(out, kReplacement);
      }
      continue;
    }
    if (highSurrogate_) {
      appendUtf8(out, kReplacement);
      highSurrogate_ = 0;
    }
    appendUtf8(out, unit);
  }
  held_.erase(0, i);
  if (last) {
    if (highSurrogate_ || !held_.empty()) appendUtf8(out, kReplacement);
    highSurrogate_ = 0;
    held_.clear();
  }
  return out.empty() || sink_(out.data(), out.size());
}

}  // namespace haoduan::cli
