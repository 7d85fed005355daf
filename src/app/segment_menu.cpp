/*
 * Implements the segments box's context menu: filters that rebuild the box text from its tokens,
 * the number lookup, the data summary and about texts, the menu model, and turning import and
 * reset results into window messages. Every filter runs through filterBox, which walks the members
 * from boxTokens, keeps or drops each one by a predicate, writes the kept ones back each followed
 * by a space and adds a count message. The data texts read the active segment data through
 * dataFacts; import and reset change that data through the offline data functions.
 */
#include "app/segment_menu.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/segment_box.h"
#include "haoduan/version.h"
#include "lists/carrier.h"
#include "lists/number_lookup.h"
#include "lists/segment_filter.h"
#include "numbers/segment_facts.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// The box's members, as 生成 reads them.
std::vector<std::string_view> boxMembers(const Text& boxText) {
  return boxTokens(boxText);
}

// The member as a segment; false for anything else.
bool segmentOf(std::string_view member, std::uint32_t* segment) {
  if (!isMobileSegment(member)) return false;
  std::uint32_t value = 0;
  // isMobileSegment has already accepted the member, so each char is taken as an ASCII digit:
  // "1300571" gives 1300571.
  for (char c : member) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  *segment = value;
  return true;
}

Text countMessage(std::size_t kept, std::size_t removed) {
  static const Text removedHead = gbk("\n去掉了 ");
  static const Text removedTail = gbk(" 个号码段，留下 ");
  static const Text keptTail = gbk(" 个。");
  // The first part comes from numbersToGenerateText. With 3 kept and 2 removed, the second line
  // reads 去掉了 2 个号码段，留下 3 个。
  return joinTexts(numbersToGenerateText(kept), removedHead,
                   numberToText(static_cast<double>(removed)), removedTail,
                   numberToText(static_cast<double>(kept)), keptTail);
}

// Runs a member test over the box and writes the kept members back.
template <typename Keep>
SegmentBoxEdit filterBox(const Text& boxText, Keep keep) {
  SegmentBoxEdit edit;
  for (std::string_view member : boxMembers(boxText)) {
    // Each member is tested once, in box order, so a stateful predicate such as the unique sieve
    // meets the first copy of a repeat first.
    if (keep(member)) {
      edit.text.appendBytes(member);
      // Every kept member gets a trailing space, so a later append does not glue onto the last
      // member; a box with nothing kept becomes empty text.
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
    // Any carrier outside the five menu groups yields false and leaves *out untouched.
    default:
      return false;
  }
}

SegmentBoxEdit keepCarrier(const Text& boxText, MenuCarrier which) {
  return filterBox(boxText, [which](std::string_view member) {
    std::uint32_t segment = 0;
    // The && chain stops at the first failure, so a non-segment member, or a segment in no menu
    // group, is dropped without comparing carriers.
    MenuCarrier carrier{};
    return segmentOf(member, &segment) && menuCarrierOfSegment(segment, &carrier) &&
           carrier == which;
  });
}

SegmentBoxEdit removeDuplicateSegments(const Text& boxText) {
  SegmentFilter filter;
  // With unique set, the sieve drops the second and later copies of a segment and keeps the first.
  filter.unique = true;
  SegmentSieve sieve(std::move(filter));
  return filterBox(boxText, [&sieve](std::string_view member) { return sieve.keep(member); });
}

Status keepPrefixes(const Text& boxText, const Text& prefixInput, SegmentBoxEdit* out) {
  // White space separates prefixes in the dialog as commas do.
  Text list;
  // The prefix text is split by the same white-space rule as the box, and each token is copied
  // into a comma-separated list for parsePrefixList: "130 131" becomes "130,131,".
  for (std::string_view item : boxMembers(prefixInput)) {
    // Full-width digits are digits here too, as in the box.
    for (std::size_t i = 0; i < item.size(); ++i) {
      const auto lead = static_cast<unsigned char>(item[i]);
      // A byte from 0x81 up starts a two-byte GBK character, so the pair is never split. A pair
      // with lead 0xA3 and trail 0xB0..0xB9 becomes '0' + (trail - 0xB0); trail 0xB5 gives '5'.
      if (lead >= 0x81 && i + 1 < item.size()) {
        const auto trail = static_cast<unsigned char>(item[i + 1]);
        if (lead == 0xA3 && trail >= 0xB0 && trail <= 0xB9) {
          list.push_back(static_cast<char>('0' + (trail - 0xB0)));
        } else {
          list.appendBytes(item.substr(i, 2));
        }
        // This skips the trail byte already consumed. A lead byte at the very end of a token has
        // no pair and is copied as a single byte below.
        ++i;
        continue;
      }
      list.push_back(item[i]);
    }
    list.push_back(',');
  }
  SegmentFilter filter;
  // A parse failure returns before *out is written, so *out stays as it was.
  if (Status read = parsePrefixList(list, &filter.prefixes); !read.ok()) return read;
  SegmentSieve sieve(std::move(filter));
  *out = filterBox(boxText, [&sieve](std::string_view member) {
    std::uint32_t segment = 0;
    // segmentOf is checked first, so only seven-digit segments reach the sieve; any other member
    // is dropped even if its text starts with a listed prefix.
    return segmentOf(member, &segment) && sieve.keep(member);
  });
  return {};
}

Text lookupNumbersText(const Text& numbersInput) {
  static const Text tab = "\t";
  static const Text errorHead = gbk("错误：");
  // The answer's line ending is taken from the first line break only: a CR LF there makes every
  // answer line end in CR LF.
  const std::size_t firstBreak = numbersInput.find('\n');
  const bool crlf =
      firstBreak != Text::npos && firstBreak > 0 && numbersInput[firstBreak - 1] == '\r';
  const Text lineEnd(crlf ? "\r\n" : "\n");

  Text answer;
  std::string_view rest(numbersInput);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // Each line is trimmed, so a line holding only spaces counts as blank and gets an empty answer
    // line.
    const std::string_view token = trimAsciiSpace(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!token.empty()) {
      NumberPlace place;
      Text reason;
      if (lookupNumber(token, &place, &reason)) {
        answer += joinTexts(echoedToken(token), tab, place.province, tab, place.city, tab,
                            carrierName(place.carrier));
      } else {
        answer += joinTexts(echoedToken(token), tab, errorHead, reason);
      }
    }
    // A line end is written only where the input had one, so "a\n\nb" gives three answer lines
    // with an empty middle one, and no break follows the last.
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

Text aboutText(const Text& defaultFolder, const Text& noticePlace) {
  const DataFacts facts = dataFacts();
  Text text = joinTexts(gbk("墨舟全国手机号生成器（haoduan）"), kVersion);
  text += joinTexts(gbk("\n号段数据："), utf8ToGbk(facts.labelUtf8),
                    facts.imported ? gbk("（导入）") : gbk("（内置）"));
  text += joinTexts(gbk("\n许可：程序代码以 MIT 许可证发布；号段数据的来源与许可见 "), noticePlace,
                    gbk("。"));
  text += joinTexts(gbk("\n保存路径为空时，号码文件保存到："),
                    defaultFolder.empty() ? gbk("程序所在的文件夹") : defaultFolder);
  return text;
}

std::vector<MenuEntry> segmentsMenuEntries(const MenuContext& c) {
  using Kind = MenuEntry::Kind;
  // The filters need an editable, non-empty box and no running job, because they rewrite the whole
  // box.
  const bool filters = c.writable && !c.jobsRunning && !c.boxEmpty;
  const auto item = [](MenuAction action, const char* label, char key, const char* name,
                       bool enabled) {
    return MenuEntry{Kind::item, action, label, key, name, enabled};
  };
  const MenuEntry separator{Kind::separator};
  // The entries are in display order. The submenu entry opens the carrier group and submenuEnd
  // closes it, with the five carrier items between them; the submenu entry carries keepMobile as
  // its action.
  return {
      item(MenuAction::undo, "撤销", 'U', "undoAction", c.writable && c.canUndo),
      separator,
      item(MenuAction::cut, "剪切", 'T', "cutAction", c.writable && c.hasSelection),
      item(MenuAction::copy, "复制", 'C', "copyAction", c.hasSelection),
      item(MenuAction::paste, "粘贴", 'P', "pasteAction", c.writable && c.canPaste),
      item(MenuAction::remove, "删除", 'D', "deleteAction", c.writable && c.hasSelection),
      separator,
      item(MenuAction::selectAll, "全选", 'A', "selectAllAction", !c.boxEmpty),
      separator,
      item(MenuAction::stopHarvest, "停止获取号码段", 'H', "stopHarvestAction", c.harvestRunning),
      item(MenuAction::stopGeneration, "停止生成", 'X', "stopGenerationAction",
           c.generationRunning),
      item(MenuAction::stopDataUpdate, "停止更新号段数据", 'W', "stopDataUpdateAction",
           c.dataUpdateRunning),
      separator,
      MenuEntry{Kind::submenu, MenuAction::keepMobile, "只保留运营商", 'K', "keepCarrierAction",
                filters},
      item(MenuAction::keepMobile, "移动", 'M', "keepMobileAction", filters),
      item(MenuAction::keepUnicom, "联通", 'L', "keepUnicomAction", filters),
      item(MenuAction::keepTelecom, "电信", 'E', "keepTelecomAction", filters),
      item(MenuAction::keepBroadnet, "广电", 'G', "keepBroadnetAction", filters),
      item(MenuAction::keepVirtual, "虚拟运营商", 'V', "keepVirtualAction", filters),
      MenuEntry{Kind::submenuEnd},
      item(MenuAction::removeDuplicates, "去掉重复的号码段", 'R', "removeDuplicatesAction",
           filters),
      item(MenuAction::keepPrefixes, "只保留开头为…", 'S', "keepPrefixesAction", filters),
      separator,
      item(MenuAction::lookup, "查询号码归属地…", 'Q', "lookupAction", true),
      item(MenuAction::segmentData, "号段数据…", 'N', "segmentDataAction", true),
      item(MenuAction::about, "关于", 'B', "aboutAction", true),
  };
}

Text prefixDialogLabel(const Status& problem) {
  Text label = utf8ToGbk(menu_text::kPrefixLabel);
  if (problem.ok()) return label;
  std::string said = problem.reason();
  // A reason that does not already end in 。 gets one before the instruction is appended: "x"
  // becomes "x。" and "x。" stays as it is.
  const std::string stop = "。";
  if (said.size() < stop.size() ||
      said.compare(said.size() - stop.size(), stop.size(), stop) != 0) {
    said += stop;
  }
  label += gbk("\n\n") + utf8ToGbk(said) + gbk("请改正后再点“确定”。");
  return label;
}

bool carrierOfAction(MenuAction action, MenuCarrier* out) {
  switch (action) {
    case MenuAction::keepMobile:
      *out = MenuCarrier::mobile;
      return true;
    case MenuAction::keepUnicom:
      *out = MenuCarrier::unicom;
      return true;
    case MenuAction::keepTelecom:
      *out = MenuCarrier::telecom;
      return true;
    case MenuAction::keepBroadnet:
      *out = MenuCarrier::broadnet;
      return true;
    case MenuAction::keepVirtual:
      *out = MenuCarrier::virtualOperators;
      return true;
    default:
      return false;
  }
}

DataChange dataChangeOf(const DataImportResult& r, const std::string& nameUtf8) {
  DataChange change;
  // This counts as changed only when the import succeeded and did not report the data as
  // unchanged.
  change.changed = r.status.ok() && !r.unchanged;
  change.needsConfirmation = r.status.kind() == Status::Kind::needsConfirmation;
  std::string said = r.message();
  if (r.status.ok()) {
    // The user knows the data by the file they chose; where the program
    // keeps its copy is the data dialog's to show.
    const std::string head = "已导入 ";
    // rfind at position 0 tests for the prefix: "已导入 ..." becomes "已导入“name”：..." with the file
    // the user named.
    if (!nameUtf8.empty() && said.rfind(head, 0) == 0) {
      said = "已导入“" + nameUtf8 + "”：" + said.substr(head.size());
    }
    // Everything from the stored-copy clause on is cut, and the full stop is added after the cut.
    if (const auto stored = said.find("；保存在“"); stored != std::string::npos) {
      said.resize(stored);
    }
    said += "。";
  }
  // The engine says why it asks; the window asks the question.
  if (change.needsConfirmation) said += "\n\n确定要换用这份号段数据吗？";
  change.message = utf8ToGbk(said);
  return change;
}

DataChange importDataFromMenu(const std::string& pathUtf8, bool confirmed) {
  DataImportOptions options;
  options.force = confirmed;
  // The chosen path doubles as the name, so the message names the file the user picked.
  return dataChangeOf(importSegmentData(pathUtf8, options), pathUtf8);
}

bool resetDataAllowed() {
  return segmentDataInfo().imported;
}

DataChange resetDataFromMenu() {
  DataChange change;
  // Nothing is attempted while the built-in data is in use, so changed stays false.
  if (!resetDataAllowed()) {
    change.message = gbk("在用的已是内置的号段数据，没有改动。");
    return change;
  }
  const DataImportResult r = resetSegmentData();
  change.changed = r.status.ok();
  change.message = utf8ToGbk(r.message());
  return change;
}

}  // namespace haoduan
