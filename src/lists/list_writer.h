// The plan of a number list beyond the window's plain file: which segments,
// under which places, the numbers a mask lets through, without the numbers
// of an opt-out list, a random sample, in which format, split into files of
// at most N numbers; and the run that carries it out through a record
// encoder (numbers/record_encoder.h, where the formats are described) and
// the record output (numbers/record_output.h). The window's own file, every
// number of every segment as text, is NumberBlockWriter's; this writer gives
// the same bytes for it.
//
// Memory is one buffer of fixed size, whatever the number of segments and
// numbers; a sample is drawn in the same single pass (number_sample.h). Each record
// (line, row or card) is written whole: when a write fails, the bytes of a
// record cut short are removed again where the destination allows it.
//
// One call runs on one thread; the plan is only read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lists/exclusion_set.h"
#include "lists/number_mask.h"
#include "numbers/output_sink.h"
#include "numbers/segment_list.h"
#include "numbers/write_status.h"
#include "text/status.h"
#include "text/text.h"

namespace haoduan {

enum class ListFormat : std::uint8_t { txt, csv, vcf };

// Reads txt, csv or vcf (any letter case); another name is an invalid argument.
Status parseListFormat(std::string_view name, ListFormat* out);
// "txt", "csv" or "vcf".
std::string_view listFormatExtension(ListFormat format);

// Where a segment belongs, for the CSV columns (GBK; empty means 未知).
struct ListPlace {
  Text province;
  Text city;
};

struct ListSegment {
  std::uint32_t segment;  // the seven digits as a number: 1300360
  std::uint32_t place;    // index into ListPlan::places
};

struct ListPlan {
  std::vector<ListSegment> segments;  // in writing order
  std::vector<ListPlace> places;
  NumberMask mask;                           // the default lets everything through
  const ExclusionSet* exclusions = nullptr;  // none when null
  bool sample = false;                       // write sampleCount numbers drawn at random
  std::uint64_t sampleCount = 0;
  std::uint64_t seed = 0;
  ListFormat format = ListFormat::txt;
  Text contactName;        // vcf: GBK name prefix; the caller's default is 号码
  std::int64_t split = 0;  // numbers per file; 0 keeps everything in one file
};

// Adds a place to plan.places and returns its index.
std::uint32_t addPlace(ListPlan* plan, const ListPlace& place);

// Appends the members of a segment list under one place (an index into
// plan.places). An invalid argument naming the member at the first member
// that is not seven digits; the members before it stay added.
Status addSegments(ListPlan* plan, const SegmentList& members, std::uint32_t place);
// One member; false (adding nothing) when it is not seven digits.
bool addSegment(ListPlan* plan, std::string_view member, std::uint32_t place);

struct ListReport {
  WriteStatus status;           // where writing stopped, if it did
  Status refusal;               // why the plan cannot be written; nothing is opened then
  std::int64_t failedFile = 0;  // 1-based file number where writing stopped
  std::int64_t available = 0;   // numbers the segments, mask and exclusions allow
  std::int64_t planned = 0;     // numbers to write: available, or the sample size
  std::int64_t excluded = 0;    // numbers the exclusions left out
  std::int64_t written = 0;     // numbers wholly written
  std::int64_t files = 0;       // files opened
  bool cancelled = false;       // stopped on request, with whole records only

  bool failed() const { return status.failed() || !refusal.ok(); }
};

// Opens output file number k (1-based; always 1 without a split) into *sink;
// a failed status (systemError() errno-style) when it cannot.
using ListSinkFactory = std::function<Status(std::int64_t k, std::unique_ptr<OutputSink>* sink)>;
// Told after each buffer reached the destination.
using ListProgress = std::function<void(std::int64_t written, std::int64_t planned)>;

// Writes the plan. The first file is opened even for an empty list (so the
// outcome is a file); a split opens the next file only for numbers that go
// into it, and names it only then. Every file opened is closed before
// returning. `cancel`, checked
// between buffers and segments, stops the run with the whole records
// written so far.
ListReport writeNumberList(const ListPlan& plan, const ListSinkFactory& open,
                           const ListProgress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);

// What the plan comes to, without writing: the numbers it allows (for a
// sample, the population it is drawn from), how many of them the exclusions
// took, how many a run writes, and why it cannot run (an invalid argument;
// ok when it can): a sample larger than its population. writeNumberList
// refuses the same plans with the same words.
struct ListCount {
  std::int64_t available = 0;
  std::int64_t excluded = 0;
  std::int64_t planned = 0;
  Status refusal;
};
ListCount countNumbers(const ListPlan& plan);

// What went wrong, as GBK text for the user: the headline, the file (the one
// named fileName, which the caller knows by report.failedFile), the reason,
// the numbers wholly written, and what became of a record cut short; or the
// plan's refusal. Empty for a report without failure.
Text listFailureMessage(const ListReport& report, const Text& fileName);

// <base>_0001.<ext>: the name of split file k of lastPart. Every part has as
// many digits as the last (four at least), so the names sort in order. Only
// ASCII is added, so the base may be in either encoding; the name is in its.
std::string splitFileName(std::string_view base, std::int64_t k, std::int64_t lastPart,
                          std::string_view extension);
// The number of the last split file: ceil(numbers / perFile), 1 at least.
std::int64_t splitParts(std::int64_t numbers, std::int64_t perFile);

}  // namespace haoduan
