#include "cli/list_options.h"

#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// Numbers per split file at most: far above any list one city gives, and
// small enough that no count of files or numbers derived from it overflows.
constexpr std::uint64_t kMaxSplit = 1000000000;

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

ListChoices readListChoices(const JobOptions& o, bool isGenerate) {
  ListChoices c;
  Text reason;
  if (!o.carriers.empty() &&
      !parseCarrierList(utf8ToGbk(o.carriers), &c.filter.carriers, &reason)) {
    throw UsageError("--carrier：" + gbkToUtf8(reason));
  }
  if (!o.prefixes.empty() && !parsePrefixList(utf8ToGbk(o.prefixes), &c.filter.prefixes, &reason)) {
    throw UsageError("--prefix：" + gbkToUtf8(reason));
  }
  c.filter.unique = o.unique;
  if (!isGenerate) return c;

  if (!o.mask.empty() && !NumberMask::parse(utf8ToGbk(o.mask), &c.mask, &reason)) {
    throw UsageError("--mask：" + gbkToUtf8(reason));
  }
  if (!parseListFormat(o.format, &c.format, &reason)) {
    throw UsageError("--format：" + gbkToUtf8(reason) + "，不是“" + shortened(o.format) + "”");
  }
  if (o.nameGiven && c.format != ListFormat::vcf) {
    throw UsageError("--name 只用于 --format vcf（联系人名称）");
  }
  c.contactName = o.nameGiven ? utf8ToGbk(o.name) : gbk("号码");
  // A character GBK cannot hold (an emoji) would become "?" on every card.
  if (o.nameGiven && gbkToUtf8(c.contactName) != o.name) {
    throw UsageError("--name “" + shortened(o.name) +
                     "”中有无法用 GBK 表示的字符（如表情符号）：请去掉或换成汉字、字母");
  }
  if (!o.sample.empty()) {
    c.sample = true;
    c.sampleCount = readCount(o.sample, "--sample", 1);
  }
  if (!o.seed.empty()) {
    if (!c.sample) throw UsageError("--seed 只用于 --sample");
    c.seedGiven = true;
    c.seed = readCount(o.seed, "--seed", 0);
  }
  if (!o.split.empty()) {
    const std::uint64_t n = readCount(o.split, "--split", 1);
    if (n > kMaxSplit) {
      throw UsageError("--split 要 1 到 " + std::to_string(kMaxSplit) +
                       " 之间的整数（每个文件的号码数），不是“" + o.split + "”");
    }
    c.split = static_cast<std::int64_t>(n);
    if (o.output == "-") throw UsageError("--split 写出多个文件，不能与 --output - 同用");
  }
  c.exclude = !o.excludeFile.empty();
  if (o.excludeFile == "-" && o.segmentsFile == "-") {
    throw UsageError("--segments 和 --exclude 不能都读标准输入");
  }
  return c;
}

std::string filterSummary(const SegmentFilter& filter, const FilterCounts& counts) {
  std::string s = "筛选后留下 " + std::to_string(counts.kept) + " 个号码段";
  std::vector<std::string> dropped;
  if (!filter.carriers.empty())
    dropped.push_back("运营商不符 " + std::to_string(counts.otherCarrier) + " 个");
  if (!filter.prefixes.empty())
    dropped.push_back("前缀不符 " + std::to_string(counts.otherPrefix) + " 个");
  if (filter.unique) dropped.push_back("重复 " + std::to_string(counts.repeated) + " 个");
  std::string joined;
  for (size_t i = 0; i < dropped.size(); ++i) joined += (i ? "，" : "") + dropped[i];
  return s + "（去掉" + joined + "）";
}

}  // namespace haoduan::cli
