#include <algorithm>
#include <cctype>

#include "cli/commands.h"
#include "text/encoding.h"
#include "web/url_parts.h"

namespace haoduan::cli {

std::string shortened(std::string_view utf8, size_t most) {
  size_t i = 0;
  for (size_t chars = 0; i < utf8.size() && chars < most; ++chars) {
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  if (i >= utf8.size()) return std::string(utf8);
  return std::string(utf8.substr(0, i)) + "…（共 " + std::to_string(utf8.size()) + " 字节）";
}

// Option combinations the parser does not check, as one-line reasons.
void checkJobOptions(const JobOptions& o, bool isGenerate) {
  if (o.source != "site" && o.source != "offline" && o.source != "auto" && o.source != "merge") {
    throw UsageError("--source 只能是 site、offline、auto 或 merge，不是“" + shortened(o.source) +
                     "”");
  }
  if (!o.site.empty() && o.source == "offline") {
    throw UsageError("--site 只用于 --source site 或 auto");
  }
  if (!o.site.empty()) {
    const Text problem = siteRootProblem(utf8ToGbk(o.site));
    if (!problem.empty()) {
      throw UsageError("--site “" + shortened(o.site) + "”：" + gbkToUtf8(problem));
    }
  }
  if (!(o.timeoutSeconds > 0 && o.timeoutSeconds <= 86400)) {
    throw UsageError("--timeout 要在 0 到 86400 秒之间");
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
