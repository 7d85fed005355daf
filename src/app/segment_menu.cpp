#include "app/segment_menu.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "haoduan/version.h"
#include "lists/carrier.h"
#include "lists/number_lookup.h"
#include "lists/segment_filter.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The box's members, split at any run of ASCII white space.
std::vector<std::string_view> boxMembers(const Text& boxText) {
  std::vector<std::string_view> members;
  const std::string_view text(boxText);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !isAsciiSpace(text[i])) ++i;
    if (i > start) members.push_back(text.substr(start, i - start));
  }
  return members;
}

// The member as a seven-digit segment; false for anything else.
bool segmentOf(std::string_view member, std::uint32_t* segment) {
  if (member.size() != 7) return false;
  std::uint32_t value = 0;
  for (char c : member) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  *segment = value;
  return true;
}

Text countMessage(std::size_t kept, std::size_t removed) {
  static const Text countHead = gbk("可以生成：");
  static const Text countTail = gbk("个号码！");
  static const Text removedHead = gbk("\n去掉了 ");
  static const Text removedTail = gbk(" 个号码段，留下 ");
  static const Text keptTail = gbk(" 个。");
  return joinTexts(countHead, numberToText(static_cast<double>(kept) * 10000.0), countTail,
                   removedHead, numberToText(static_cast<double>(removed)), removedTail,
                   numberToText(static_cast<double>(kept)), keptTail);
}

// Runs a member test over the box and writes the kept members back.
template <typename Keep>
SegmentBoxEdit filterBox(const Text& boxText, Keep keep) {
  SegmentBoxEdit edit;
  for (std::string_view member : boxMembers(boxText)) {
    if (keep(member)) {
      edit.text.append(member);
      edit.text.push_back(' ');
      ++edit.kept;
    } else {
      ++edit.removed;
    }
  }
  edit.message = countMessage(edit.kept, edit.removed);
  return edit;
}

// What the menu tells about the segment data in use. The one seam onto the
// data's description: everything below reads it from here.
struct DataFacts {
  std::string labelUtf8;  // "2025 年 2 月的号段数据"
  std::size_t segmentCount = 0;
  int citiesCovered = 0;
  bool imported = false;
  std::string pathUtf8;  // the imported file
};

DataFacts dataFacts() {
  const SegmentDataInfo info = segmentDataInfo();
  return {segmentDataLabel(), info.segmentCount, info.citiesCovered, info.imported, info.path};
}

}  // namespace

bool menuCarrierOfSegment(std::uint32_t segment, MenuCarrier* out) {
  // Each segment's own carrier: the virtual operators' segments lie inside
  // the carriers' prefixes.
  if (isVirtualCarrier(carrierOfSegment(segment))) {
    *out = MenuCarrier::virtualOperators;
    return true;
  }
  switch (carrierOfSegment(segment)) {
    case Carrier::mobile:
      *out = MenuCarrier::mobile;
      return true;
    case Carrier::unicom:
      *out = MenuCarrier::unicom;
      return true;
    case Carrier::telecom:
      *out = MenuCarrier::telecom;
      return true;
    case Carrier::broadnet:
      *out = MenuCarrier::broadnet;
      return true;
    default:
      return false;
  }
}

SegmentBoxEdit keepCarrier(const Text& boxText, MenuCarrier which) {
  return filterBox(boxText, [which](std::string_view member) {
    std::uint32_t segment = 0;
    MenuCarrier carrier{};
    return segmentOf(member, &segment) && menuCarrierOfSegment(segment, &carrier) &&
           carrier == which;
  });
}

SegmentBoxEdit removeDuplicateSegments(const Text& boxText) {
  SegmentFilter filter;
  filter.unique = true;
  SegmentSieve sieve(std::move(filter));
  return filterBox(boxText, [&sieve](std::string_view member) { return sieve.keep(member); });
}

bool keepPrefixes(const Text& boxText, const Text& prefixInput, SegmentBoxEdit* out, Text* reason) {
  // White space separates prefixes in the dialog as commas do.
  Text list;
  for (std::string_view item : boxMembers(prefixInput)) {
    list.append(item);
    list.push_back(',');
  }
  SegmentFilter filter;
  if (!parsePrefixList(list, &filter.prefixes, reason)) return false;
  SegmentSieve sieve(std::move(filter));
  *out = filterBox(boxText, [&sieve](std::string_view member) {
    std::uint32_t segment = 0;
    return segmentOf(member, &segment) && sieve.keep(member);
  });
  return true;
}

Text lookupNumbersText(const Text& numbersInput) {
  static const Text tab = "\t";
  static const Text errorHead = gbk("错误：");
  const std::size_t firstBreak = numbersInput.find('\n');
  const bool crlf =
      firstBreak != Text::npos && firstBreak > 0 && numbersInput[firstBreak - 1] == '\r';
  const Text lineEnd = crlf ? "\r\n" : "\n";

  Text answer;
  std::string_view rest(numbersInput);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view token = trimAsciiSpace(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!token.empty()) {
      NumberPlace place;
      Text reason;
      if (lookupNumber(token, &place, &reason)) {
        answer +=
            joinTexts(token, tab, place.province, tab, place.city, tab, carrierName(place.carrier));
      } else {
        answer += joinTexts(token, tab, errorHead, reason);
      }
    }
    if (end != std::string_view::npos) answer += lineEnd;
  }
  return answer;
}

Text segmentDataSummaryText() {
  const DataFacts facts = dataFacts();
  Text text = joinTexts(gbk("正在使用："), utf8ToGbk(facts.labelUtf8));
  text += facts.imported ? joinTexts(gbk("（导入自 "), utf8ToGbk(facts.pathUtf8), gbk("）"))
                         : gbk("（内置）");
  text += joinTexts(gbk("\n号码段："), numberToText(static_cast<double>(facts.segmentCount)),
                    gbk(" 个"));
  text += joinTexts(gbk("\n覆盖城市："), numberToText(facts.citiesCovered), gbk(" 个"));
  return text;
}

Text aboutText(const Text& defaultFolder) {
  const DataFacts facts = dataFacts();
  Text text = joinTexts(gbk("haoduan 号段工具 "), kVersion);
  text += joinTexts(gbk("\n号段数据："), utf8ToGbk(facts.labelUtf8),
                    facts.imported ? gbk("（导入）") : gbk("（内置）"));
  text +=
      gbk("\n许可：程序代码以 MIT 许可证发布；号段数据的来源与许可见随程序附带的 NOTICE "
          "文件。");
  text += joinTexts(gbk("\n保存路径为空时，号码文件保存到："),
                    defaultFolder.empty() ? gbk("程序所在的文件夹") : defaultFolder);
  return text;
}

}  // namespace haoduan
