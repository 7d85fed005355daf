// Segment data a caller keeps for itself, apart from the process's data in
// use: the lookup library's handles each answer from the data they opened,
// whatever other handles open or the process imports later.
//
// Cheap to copy (the copies share the data); the data lives as long as the
// last copy. Every routine may be called from any thread at once.
#pragma once

#include <memory>
#include <string>

#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "text/status.h"

namespace haoduan {

struct SegmentDataSet;

class HeldSegmentData {
 public:
  // A holder made without data follows the data in use as it changes.
  HeldSegmentData() = default;
  // The data in use now (segmentDataInfo), kept even after an import or a
  // reset switches the process to other data.
  static HeldSegmentData inUse();
  // A data file (phone.dat, .zdb or this project's TSV) read and checked
  // exactly as useSegmentDataFile checks it, for this holder only: the data
  // in use stays as it was. Not ok, with the reason (Chinese, UTF-8), when
  // it cannot be used; *out is then unchanged.
  static Status open(const std::string& pathUtf8, HeldSegmentData* out);

  // Valid while this object or a copy of it lives.
  const OfflineLocationIndex& index() const;
  SegmentDataInfo info() const;

 private:
  std::shared_ptr<const SegmentDataSet> set_;
};

}  // namespace haoduan
