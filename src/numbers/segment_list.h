// A list of segments (members): what 编辑框2 splits into and what the number
// writers expand. Shared read-only between threads through SegmentListPtr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace haoduan {

using SegmentList = std::vector<Text>;
using SegmentListPtr = std::shared_ptr<const SegmentList>;

// Members packed end to end in one buffer: a few bytes over the members' own
// for each one, where a SegmentList spends a whole string object. For the
// millions of members a file may hold.
class PackedSegments {
 public:
  void append(std::string_view member) {
    bytes_.append(member);
    ends_.push_back(bytes_.size());
  }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  void reserveBytes(size_t n) { bytes_.reserve(n); }

 private:
  std::string bytes_;
  std::vector<size_t> ends_;
};

// Either kind of list, read-only, for the writers.
class SegmentsView {
 public:
  SegmentsView(const SegmentList& list) : list_(&list) {}       // NOLINT: a view converts
  SegmentsView(const PackedSegments& list) : packed_(&list) {}  // NOLINT: a view converts
  size_t size() const { return list_ ? list_->size() : packed_->size(); }
  std::string_view operator[](size_t i) const {
    return list_ ? std::string_view((*list_)[i]) : (*packed_)[i];
  }

 private:
  const SegmentList* list_ = nullptr;
  const PackedSegments* packed_ = nullptr;
};

}  // namespace haoduan
