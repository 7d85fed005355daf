#include <algorithm>
#include <array>
#include <cctype>

#include "cli/commands.h"
#include "text/encoding.h"
#include "text/utf8_text.h"
#include "web/url_parts.h"

namespace haoduan::cli {
namespace {

// Numbers per split file at most: far above any list one city gives, and
// small enough that no count of files or numbers derived from it overflows.
constexpr std::uint64_t kMaxSplit = 1000000000;

Source readSource(const std::string& text) {
  static constexpr std::array<std::pair<std::string_view, Source>, 4> names{{
      {"site", Source::site},
      {"offline", Source::offline},
      {"auto", Source::automatic},
      {"merge", Source::merge},
  }};
  if (text.empty()) return Source::automatic;
  for (const auto& [name, source] : names) {
    if (text == name) return source;
  }
  throw UsageError("--source 只能是 site、offline、auto 或 merge，不是“" + shortened(text) + "”");
}

// A whole number of at least `least` that fits 64 bits, as the user typed it.
std::uint64_t readCount(const std::string& text, const char* option, std::uint64_t least) {
  std::uint64_t value = 0;
  bool ok = !text.empty() && text.size() <= 20;
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok || value < least) {
    throw UsageError(std::string(option) + " 要一个" + (least > 0 ? "正" : "非负") + "整数，不是“" +
                     shortened(text) + "”");
  }
  return value;
}

}  // namespace

std::string shortened(std::string_view utf8, size_t most) {
  const size_t i = utf8PrefixBytes(utf8, most);
  if (i >= utf8.size()) return std::string(utf8);
  return std::string(utf8.substr(0, i)) + "…（共 " + std::to_string(utf8.size()) + " 字节）";
}

void readJobOptions(const JobOptionTexts& typed, bool isGenerate, JobOptions* out) {
  JobOptions& o = *out;
  o.source = readSource(typed.source);
  if (!o.site.empty() && o.source == Source::offline) {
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
  if (!o.segmentsFile.empty() && (o.source != Source::automatic || !o.site.empty())) {
    throw UsageError("--segments 给出了号码段，不能再用 --source 或 --site");
  }
  if (!o.output.empty() && !o.folder.empty()) {
    throw UsageError("--output 与 --folder 只能用一个");
  }
  if (!typed.sample.empty()) o.sample = readCount(typed.sample, "--sample", 1);
  if (!typed.seed.empty()) {
    if (o.sample == 0) throw UsageError("--seed 只用于 --sample");
    o.seed = readCount(typed.seed, "--seed", 0);
  }
  if (!typed.split.empty()) {
    const std::uint64_t n = readCount(typed.split, "--split", 1);
    if (n > kMaxSplit) {
      throw UsageError("--split 要 1 到 " + std::to_string(kMaxSplit) +
                       " 之间的整数（每个文件的号码数），不是“" + typed.split + "”");
    }
    o.split = static_cast<std::int64_t>(n);
    if (o.output == "-") throw UsageError("--split 写出多个文件，不能与 --output - 同用");
  }
}

}  // namespace haoduan::cli
