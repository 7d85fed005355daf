/*
 * Turns the list options typed for segments or generate into ListChoices. Both commands get the
 * segment filter; generate also gets the mask, format, contact name and whether an exclude list is
 * read. Values pass through utf8ToGbk to the GBK parsers, and each refusal is a UsageError naming
 * the option. inWindowFormat then tells whether the choices leave plain whole-segment text.
 */
#include "cli/list_options.h"

#include "text/encoding.h"

namespace haoduan::cli {

ListChoices readListChoices(const JobOptions& o, bool isGenerate) {
  ListChoices c;
  // A value that cannot be used names its option before the engine's reason.
  const auto check = [](const char* option, const Status& status, const std::string& after = {}) {
    // The parentheses build a std::string from the reason before option is added to it, since two
    // character pointers cannot be added; after appends extra text, such as the typed format.
    if (!status.ok()) throw UsageError(option + ("：" + status.reason()) + after);
  };
  if (!o.carriers.empty()) {
    check("--carrier", parseCarrierList(utf8ToGbk(o.carriers), &c.filter.carriers));
  }
  if (!o.prefixes.empty()) {
    check("--prefix", parsePrefixList(utf8ToGbk(o.prefixes), &c.filter.prefixes));
  }
  c.filter.unique = o.unique;
  if (!isGenerate) return c;

  if (!o.mask.empty()) check("--mask", NumberMask::parse(utf8ToGbk(o.mask), &c.mask));
  check("--format", parseListFormat(o.format, &c.format), "，不是“" + shortened(o.format) + "”");
  if (o.nameGiven && c.format != ListFormat::vcf) {
    throw UsageError("--name 只用于 --format vcf（联系人名称）");
  }
  // Without --name every card is named 号码, held in GBK like a typed name.
  c.contactName = o.nameGiven ? utf8ToGbk(o.name) : gbk("号码");
  // A character GBK cannot hold (an emoji) would become "?" on every card.
  if (o.nameGiven && gbkToUtf8(c.contactName) != o.name) {
    throw UsageError("--name “" + shortened(o.name) +
                     "”中有无法用 GBK 表示的字符（如表情符号）：请去掉或换成汉字、字母");
  }
  c.exclude = !o.excludeFile.empty();
  // Standard input can feed only one of the two lists.
  if (o.excludeFile == "-" && o.segmentsFile == "-") {
    throw UsageError("--segments 和 --exclude 不能都读标准输入");
  }
  return c;
}

bool inWindowFormat(const JobOptions& o, const ListChoices& c) {
  // A mask other than all digits, an exclude list, sampling, another format or splitting makes
  // this false.
  return c.mask.all() && !c.exclude && o.sample == 0 && c.format == ListFormat::txt && o.split == 0;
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
