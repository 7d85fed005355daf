// What segments and generate share: the place, the source and the segment
// filters, declared once on each of them and read once parsed. Each command
// declares and reads the rest of its options itself.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/harvest_run.h"
#include "lists/segment_filter.h"

namespace haoduan::cli {

// The options every command that harvests takes, read and checked.
struct JobOptions {
  std::string province, city;
  Source source = Source::automatic;
  std::string site;
  double timeoutSeconds = 60;  // the longest one page may take, all of it
  bool quiet = false;
  std::string carriers, prefixes;  // the filters on segments, as typed
  bool unique = false;
  std::string dataFile;  // --data: a segment data file for this run
};

// A command over a harvest (segments, generate). The derived command holds
// the options (its own struct may extend JobOptions) and hands them here.
class JobCommand : public Command {
 public:
  bool quiet() const override { return job_.quiet; }
  std::string missingArgument() const override;

 protected:
  explicit JobCommand(JobOptions& job) : job_(job) {}

  // Adds the shared options to `app` (set by the derived declare first).
  void declareJobOptions();
  // Reads and checks the shared options; throws UsageError naming the
  // option. (--data is used once the command checked its own options too.)
  void readJobOptions();
  // --carrier, --prefix and --unique as the engines take them; throws
  // UsageError naming the option.
  SegmentFilter readSegmentFilter() const;

 private:
  JobOptions& job_;
  std::string typedSource_;
};

// "筛选后留下 N 个号码段（去掉运营商不符 a 个，……）" for the filters in use.
std::string filterSummary(const SegmentFilter& filter, const FilterCounts& counts);

}  // namespace haoduan::cli
