/*
 * Keeps a shared pointer to one segment data set, or none. An empty holder reads
 * currentSegmentDataSet on every call, so it follows imports and resets. inUse and open each pin
 * one set for the holder and its copies.
 */
#include "offline/held_segment_data.h"

#include <utility>

#include "offline/segment_store.h"

namespace haoduan {

HeldSegmentData HeldSegmentData::inUse() {
  HeldSegmentData held;
  // A set once in use is never freed (segment_store.h): nothing to own.
  held.set_ =
      std::shared_ptr<const SegmentDataSet>(std::shared_ptr<void>(), &currentSegmentDataSet());
  return held;
}

Status HeldSegmentData::open(const std::string& pathUtf8, HeldSegmentData* out) {
  std::unique_ptr<SegmentDataSet> set;
  Status read = readSegmentDataFile(pathUtf8, &set);
  // out is written only on success, so a failed open leaves the caller's holder as it was.
  if (read.ok()) out->set_ = std::move(set);
  return read;
}

const OfflineLocationIndex& HeldSegmentData::index() const {
  return set_ ? set_->index : currentSegmentDataSet().index;
}

SegmentDataInfo HeldSegmentData::info() const {
  const SegmentDataSet& set = set_ ? *set_ : currentSegmentDataSet();
  return {set.year, set.month, set.segmentCount, set.citiesCovered, set.imported, set.path};
}

}  // namespace haoduan
