/*
 * Tracks where runs of equal-size records end in one sink's byte stream, so only whole records
 * count and a stopped write can be trimmed back. add queues runs at the end of the queued bytes;
 * reached is given the running byte total and moves whole records from the front runs into the
 * complete count; cutPartial then cuts off any bytes past the last whole record. Calls follow the
 * stream's order: records are added before their bytes are reported as reached.
 */
#include "numbers/whole_records.h"

namespace haoduan {

void WholeRecords::add(std::uint64_t bytes, std::uint64_t count, std::uint64_t units) {
  if (count == 0) return;
  if (!runs_.empty()) {
    Run& last = runs_.back();
    // A run that matches the last one in size and units only grows its count, so many equal
    // records keep one entry.
    if (last.bytes == bytes && last.units == units) {
      last.count += count;
      queuedEnd_ += bytes * count;
      return;
    }
  }
  runs_.push_back({queuedEnd_, bytes, count, units});
  queuedEnd_ += bytes * count;
}

void WholeRecords::reached(std::uint64_t bytesInSink) {
  reached_ = bytesInSink;
  while (!runs_.empty()) {
    Run& r = runs_.front();
    const std::uint64_t end = r.start + r.bytes * r.count;
    if (bytesInSink >= end) {
      complete_ += static_cast<std::int64_t>(r.count * r.units);
      completeEnd_ = end;
      runs_.pop_front();
      continue;
    }
    // A zero-byte run is never split, which also keeps the division below away from zero. Example:
    // start 100, bytes 80, count 5, bytesInSink 300 gives whole 2, so start becomes 260, count 3,
    // and completeEnd_ 260.
    if (bytesInSink > r.start && r.bytes > 0) {
      const std::uint64_t whole = (bytesInSink - r.start) / r.bytes;
      complete_ += static_cast<std::int64_t>(whole * r.units);
      r.start += whole * r.bytes;
      r.count -= whole;
      completeEnd_ = r.start;
    }
    break;
  }
}

std::uint64_t WholeRecords::cutPartial(OutputSink& sink, WriteStatus* status) {
  // Nothing lies past the last whole record, so there is nothing to cut.
  if (reached_ == completeEnd_) return reached_;
  // The bytes cut are those past completeEnd_. On failure reached_ keeps its value, so the return
  // still counts the partial bytes that remain.
  const int err = sink.cutBack(reached_ - completeEnd_);
  if (err == 0) {
    status->tail = WriteStatus::Tail::removed;
    reached_ = completeEnd_;
  } else {
    status->tail = WriteStatus::Tail::left;
    status->tailError = err;
  }
  return reached_;
}

void WholeRecords::reset() {
  *this = WholeRecords();
}

}  // namespace haoduan
