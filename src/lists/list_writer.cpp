/*
 * Carries out a ListPlan in two steps: the segments are first counted through the mask and the
 * exclusions, and a plan that cannot run is refused before any file opens. Then each segment's
 * allowed endings pass through Emitter to one encoder and one RecordOutput. Allowed filters the
 * endings of one segment at a time into a single reused buffer. A sample runs over the segments
 * sorted and deduplicated, and draws per segment from the same population the count measured.
 * Counting and writing share countOver, so both refuse the same plans with the same words.
 */
#include "lists/list_writer.h"

#include <errno.h>

#include <algorithm>
#include <new>
#include <string>

#include "lists/carrier.h"
#include "lists/number_sample.h"
#include "numbers/record_encoder.h"
#include "numbers/record_output.h"
#include "region/region_directory.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// Hands the allowed endings of each segment to the encoder and the output.
class Emitter {
 public:
  Emitter(const ListPlan& plan, RecordEncoder& encoder, RecordOutput& out)
      : plan_(plan), encoder_(encoder), out_(out) {}

  bool cancelled() const { return out_.cancelled(); }

  // Writes the numbers segment + ending for n endings of s. False after a
  // failure or a request to stop.
  bool emit(const ListSegment& s, const std::uint16_t* endings, size_t n) {
    // s.place must be an index into plan.places; it is used here without a check.
    const ListPlace& place = plan_.places[s.place];
    // A municipality is its own province in the records (北京, not 直辖市).
    encoder_.startSegment(s.segment, {provinceAsWritten(place.province, place.city), place.city,
                                      carrierName(carrierOfSegment(s.segment))});
    // startSegment comes first so that the endings put here are written under this segment and its
    // labels.
    return out_.put(endings, n);
  }

 private:
  const ListPlan& plan_;
  RecordEncoder& encoder_;
  RecordOutput& out_;
};

std::unique_ptr<RecordEncoder> encoderFor(const ListPlan& plan) {
  switch (plan.format) {
    case ListFormat::csv:
      return makeCsvEncoder();
    case ListFormat::vcf:
      return makeVcardEncoder(plan.contactName);
    // txt breaks out of the switch, and so does any value outside the enum; both get the line
    // encoder.
    case ListFormat::txt:
      break;
  }
  return makeLineEncoder();
}

// The endings of a segment that the mask and the exclusions allow.
class Allowed {
 public:
  explicit Allowed(const ListPlan& plan) : plan_(plan) {}

  // Valid until the next call. Empty for a segment the mask does not take.
  std::pair<const std::uint16_t*, size_t> of(std::uint32_t segment, std::int64_t* excluded) {
    *excluded = 0;
    // A segment the mask rejects gives no endings and no exclusions, so excluded counts only
    // endings the mask would otherwise let through.
    if (!plan_.mask.matchesSegment(segment)) return {nullptr, 0};
    const std::vector<std::uint16_t>& all = plan_.mask.suffixes();
    const SuffixBits* bits = plan_.exclusions ? plan_.exclusions->of(segment) : nullptr;
    // Without exclusions for this segment the mask's own suffix list is returned, with no copy
    // made.
    if (bits == nullptr) return {all.data(), all.size()};
    // scratch_ is reused on every call, which is why a result is valid only until the next call.
    scratch_.clear();
    for (std::uint16_t s : all) {
      if (!bits->test(s)) scratch_.push_back(s);
    }
    *excluded = static_cast<std::int64_t>(all.size() - scratch_.size());
    return {scratch_.data(), scratch_.size()};
  }

 private:
  const ListPlan& plan_;
  std::vector<std::uint16_t> scratch_;
};

// A sample draws from distinct numbers in ascending order: the segments
// sorted, each once, under the place it first appeared with.
std::vector<ListSegment> sampleSegments(const ListPlan& plan) {
  std::vector<ListSegment> s = plan.segments;
  // stable_sort keeps duplicates in plan order, and unique keeps the first of each run. Example:
  // (1300361,p0),(1300360,p1),(1300361,p2) becomes (1300360,p1),(1300361,p0).
  std::stable_sort(s.begin(), s.end(), [](const ListSegment& a, const ListSegment& b) {
    return a.segment < b.segment;
  });
  s.erase(std::unique(
              s.begin(), s.end(),
              [](const ListSegment& a, const ListSegment& b) { return a.segment == b.segment; }),
          s.end());
  return s;
}

ListCount countOver(const ListPlan& plan, const std::vector<ListSegment>& segments) {
  ListCount c;
  Allowed allowed(plan);
  // A segment listed twice counts twice here, just as writePlain writes it twice; sampled plans
  // pass deduplicated segments.
  for (const ListSegment& s : segments) {
    std::int64_t excluded = 0;
    c.available += static_cast<std::int64_t>(allowed.of(s.segment, &excluded).second);
    c.excluded += excluded;
  }
  c.planned = c.available;
  if (plan.sample) {
    // A sample may equal its population but not exceed it; on refusal, planned stays at available.
    if (plan.sampleCount > static_cast<std::uint64_t>(c.available)) {
      c.refusal = Status::invalidArgument("只有 " + std::to_string(c.available) +
                                          " 个号码可供抽取，少于要抽的 " +
                                          std::to_string(plan.sampleCount) + " 个");
    } else {
      c.planned = static_cast<std::int64_t>(plan.sampleCount);
    }
  }
  return c;
}

bool writePlain(const ListPlan& plan, Emitter& emitter) {
  Allowed allowed(plan);
  for (const ListSegment& s : plan.segments) {
    std::int64_t excluded = 0;
    auto [endings, n] = allowed.of(s.segment, &excluded);
    // Empty segments are skipped before the cancel check, so a stop is noticed only ahead of a
    // segment that has numbers to write.
    if (n == 0) continue;
    if (emitter.cancelled()) return false;
    if (!emitter.emit(s, endings, n)) return false;
  }
  return true;
}

bool writeSample(const ListPlan& plan, const std::vector<ListSegment>& segments,
                 std::uint64_t available, Emitter& emitter) {
  // The sampler is sized to the counted population. The per-segment n values here add up to it
  // because they come from Allowed over the same segments countOver used.
  SequentialSample drawn(available, plan.sampleCount, plan.seed);
  Allowed allowed(plan);
  // offsets is sized to the sampler's largest block plus its kOutSlack, and chosen to one block.
  std::vector<std::uint16_t> offsets(SequentialSample::kMaxBlock + SequentialSample::kOutSlack);
  std::vector<std::uint16_t> chosen(SequentialSample::kMaxBlock);
  for (const ListSegment& s : segments) {
    // Once every draw is made, the remaining segments are not visited.
    if (drawn.left() == 0) break;
    std::int64_t excluded = 0;
    auto [endings, n] = allowed.of(s.segment, &excluded);
    if (n == 0) continue;
    // A segment has at most 10000 endings: one block each.
    const std::size_t k = drawn.takeBlock(static_cast<std::uint32_t>(n), offsets.data());
    // k is how many of this segment's n endings were drawn; when it is zero, nothing is written
    // for the segment.
    if (k == 0) continue;
    // All 10000 endings (distinct, ascending) are their own offsets.
    const std::uint16_t* picked = offsets.data();
    if (n != 10000) {
      // offsets index the allowed endings, so they are mapped to the endings themselves; for
      // example, offset 2 of endings {5,9,40} is 40.
      for (std::size_t i = 0; i < k; ++i) chosen[i] = endings[offsets[i]];
      picked = chosen.data();
    }
    if (emitter.cancelled()) return false;
    if (!emitter.emit(s, picked, k)) return false;
  }
  return true;
}

}  // namespace

Status parseListFormat(std::string_view name, ListFormat* out) {
  // On an unknown name, *out is left as it was.
  const Text lower = toLower(name);
  if (lower == "txt") {
    *out = ListFormat::txt;
  } else if (lower == "csv") {
    *out = ListFormat::csv;
  } else if (lower == "vcf") {
    *out = ListFormat::vcf;
  } else {
    return Status::invalidArgument("格式只能是 txt、csv 或 vcf");
  }
  return {};
}

std::string_view listFormatExtension(ListFormat format) {
  switch (format) {
    case ListFormat::txt:
      return "txt";
    case ListFormat::csv:
      return "csv";
    case ListFormat::vcf:
      return "vcf";
  }
  // Reached only for a value outside the enum.
  return "txt";
}

std::uint32_t addPlace(ListPlan* plan, const ListPlace& place) {
  plan->places.push_back(place);
  // The new place is the last one, so its index is the size minus one.
  return static_cast<std::uint32_t>(plan->places.size() - 1);
}

bool addSegment(ListPlan* plan, std::string_view m, std::uint32_t place) {
  // Example: "1300360" becomes 1300360, while "130036" or "13003a0" adds nothing.
  if (m.size() != 7) return false;
  std::uint32_t value = 0;
  for (char c : m) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  plan->segments.push_back({value, place});
  return true;
}

Status addSegments(ListPlan* plan, const SegmentList& members, std::uint32_t placeIndex) {
  for (const Text& m : members) {
    // Stops at the first bad member; the members before it stay in the plan.
    if (!addSegment(plan, m, placeIndex)) {
      return Status::invalidArgument("“" + gbkToUtf8(m) + "”不是 7 位数字的号码段");
    }
  }
  return {};
}

ListCount countNumbers(const ListPlan& plan) {
  return countOver(plan, plan.sample ? sampleSegments(plan) : plan.segments);
}

ListReport writeNumberList(const ListPlan& plan, const ListSinkFactory& open,
                           const ListProgress& progress, const std::atomic<bool>* cancel) {
  ListReport report;
  std::unique_ptr<RecordOutput> out;
  try {
    std::vector<ListSegment> sorted;
    // The sorted segments are kept so that counting and drawing use the same list.
    if (plan.sample) sorted = sampleSegments(plan);
    const ListCount count = countOver(plan, plan.sample ? sorted : plan.segments);
    report.available = count.available;
    report.excluded = count.excluded;
    // A refusal returns before any output exists, so no file is opened.
    if (!count.refusal.ok()) {
      report.refusal = count.refusal;
      return report;
    }
    report.planned = count.planned;

    const std::unique_ptr<RecordEncoder> encoder = encoderFor(plan);
    RecordOutput::Progress told;
    if (progress) {
      // The wrapper passes the planned total along with each count of numbers written.
      told = [&progress, planned = report.planned](std::int64_t written) {
        progress(written, planned);
      };
    }
    out = std::make_unique<RecordOutput>(*encoder, open, plan.split, told, cancel);
    Emitter emitter(plan, *encoder, *out);
    // begin opens the first file even when nothing will be written.
    bool ok = out->begin();
    if (ok) {
      ok = plan.sample
               ? writeSample(plan, sorted, static_cast<std::uint64_t>(count.available), emitter)
               : writePlain(plan, emitter);
    }
    // A stop without an output failure still finishes the output and keeps its whole records; any
    // other failure abandons it.
    if (ok || (emitter.cancelled() && !out->status().failed())) {
      // A stop keeps what is in the buffer: it holds whole records only.
      report.cancelled = !ok;
      out->finish();
    } else {
      out->abandon();
    }
    report.status = out->status();
    report.written = out->written();
    report.files = out->files();
    report.failedFile = out->failedFile();
  } catch (const std::bad_alloc&) {
    if (out) {
      out->abandon();
      report.status = out->status();
      report.written = out->written();
      report.files = out->files();
      report.failedFile = out->failedFile();
    }
    report.status.fail(WriteStatus::Stage::memory, ENOMEM);
  }
  return report;
}

Text listFailureMessage(const ListReport& r, const Text& fileName) {
  // The refusal reason is UTF-8, so it is converted for the GBK message.
  if (!r.refusal.ok()) return utf8ToGbk(r.refusal.reason());
  return writeFailureMessage(r.status, fileName, r.written, r.planned, WriteUnit::numbers);
}

std::string splitFileName(std::string_view base, std::int64_t k, std::int64_t lastPart,
                          std::string_view extension) {
  // Example: part 7 of 12 is 0007; part 7 of 12345 is 00007.
  const size_t width = std::max<size_t>(4, std::to_string(lastPart).size());
  std::string number = std::to_string(k);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return joinBytes({base, "_", number, ".", extension});
}

std::int64_t splitParts(std::int64_t numbers, std::int64_t perFile) {
  // Example: 25 numbers at 10 per file gives 24/10+1 = 3 files and 20 numbers gives 2, while a
  // perFile of 0 or less means one file.
  if (perFile <= 0 || numbers <= perFile) return 1;
  return (numbers - 1) / perFile + 1;
}

}  // namespace haoduan
