#include "cli/commands.h"

namespace haoduan::cli {

// Option combinations the parser does not check, as one-line reasons.
void checkJobOptions(const JobOptions& o, bool isGenerate) {
  if (o.source != "site" && o.source != "offline" && o.source != "auto" && o.source != "merge") {
    throw UsageError("--source 只能是 site、offline、auto 或 merge，不是“" + o.source + "”");
  }
  if (!o.site.empty() && o.source == "offline") {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!isGenerate) return;
  if (!o.segmentsFile.empty() && (o.source != "auto" || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
}

}  // namespace haoduan::cli
