// What the context menu of 编辑框2 does, for both windows: the filters that
// rewrite the box's segment text, the number lookup of its dialog, and the
// texts of 号段数据 and 关于. The windows only show menus and dialogs and put
// the results into their controls.
//
// Every text in and out is GBK. A filter reads the box's members as 生成
// does (segment_box.h: any run of white space, the full-width space
// included) and writes the members it keeps back in the
// harvest's own form: each followed by one space. The box's text is the
// record of the segments, so the window rebuilds SegmentList from the new
// text exactly as a harvest does.
//
// Pure apart from the segment data: the filters, lookup and texts read it;
// importDataFromMenu and resetDataFromMenu change it (and the user's data
// folder). Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "offline/segment_data.h"
#include "text/status.h"
#include "text/text.h"

namespace haoduan {

// The entries of 只保留运营商.
enum class MenuCarrier { mobile, unicom, telecom, broadnet, virtualOperators };

// ---- The menu model: what both windows render, in this order.

// What an item does (also its command id in the Win32 window: value + 1).
enum class MenuAction {
  undo,
  cut,
  copy,
  paste,
  remove,
  selectAll,
  keepMobile,
  keepUnicom,
  keepTelecom,
  keepBroadnet,
  keepVirtual,
  removeDuplicates,
  keepPrefixes,
  lookup,
  segmentData,
  about,
  stopHarvest,     // 停止获取号码段
  stopGeneration,  // 停止生成
  stopDataUpdate,  // 停止更新号段数据
};

// The box as the menu opens: what the items' enabling depends on.
struct MenuContext {
  bool writable = true;
  bool hasSelection = false;
  bool canUndo = false;
  bool canPaste = false;
  bool boxEmpty = true;
  bool jobsRunning = false;        // WindowJobs::anyRunning()
  bool harvestRunning = false;     // WindowJobs::harvestRunning()
  bool generationRunning = false;  // WindowJobs::generationRunning()
  bool dataUpdateRunning = false;  // WindowJobs::dataUpdateRunning()
};

struct MenuEntry {
  enum class Kind { item, separator, submenu, submenuEnd };
  Kind kind = Kind::item;
  MenuAction action = MenuAction::undo;  // items only
  const char* label = "";                // UTF-8, without an access letter
  char accessKey = 0;                    // the letter a window may underline; 0 for none
  const char* objectName = "";           // the name tests find the item by
  bool enabled = true;
};

// The whole menu for that moment: the edit box's own items, then the stops
// of the running jobs (greyed when no such job runs), then the filters
// (greyed while a job runs, since they rewrite the box a job may be
// appending to or reading, and on an empty box), then lookup, data and 关于.
std::vector<MenuEntry> segmentsMenuEntries(const MenuContext& context);

// The filter an action stands for; false for an action that is no carrier filter.
bool carrierOfAction(MenuAction action, MenuCarrier* out);

// The texts of the menu's dialogs (UTF-8).
namespace menu_text {
inline constexpr char kPrefixTitle[] = "只保留开头为";
inline constexpr char kPrefixLabel[] =
    "号码段的开头（3 到 7 位数字，可写几个，用逗号或空格分开）：";
inline constexpr char kOk[] = "确定";
inline constexpr char kCancel[] = "取消";
inline constexpr char kClose[] = "关闭";
inline constexpr char kLookupTitle[] = "查询号码归属地";
inline constexpr char kLookupInput[] = "号码（每行一个，可带 +86、空格和横线）：";
inline constexpr char kLookupResult[] = "号码、省份、城市、运营商（用制表符分开）：";
inline constexpr char kCopyResult[] = "复制结果";
inline constexpr char kDataTitle[] = "号段数据";
inline constexpr char kImport[] = "导入新的号段数据…";
inline constexpr char kReset[] = "恢复内置数据";
inline constexpr char kUpdate[] = "从网上更新…";
inline constexpr char kUpdateTitle[] = "从网上更新号段数据";
inline constexpr char kUpdateLabel[] =
    "号段数据文件的网址（phone.dat、.zdb 或 TSV；可换成镜像的网址）：";
inline constexpr char kUpdateStart[] = "开始更新";
inline constexpr char kDataBusy[] = "任务进行中，结束后才能更换号段数据。";
inline constexpr char kImportChooserTitle[] = "选择号段数据文件";
inline constexpr char kDataFiles[] = "号段数据";
inline constexpr char kAllFiles[] = "所有文件";
// The caption of every message box of the window.
inline constexpr char kInfoCaption[] = "信息：";
// The lookup answers once the typing has paused this long.
inline constexpr int kLookupPauseMs = 150;
inline constexpr char kAboutTitle[] = "关于";
inline constexpr char kConfirmTitle[] = "确认";
inline constexpr char kResetQuestion[] = "导入的号段数据将被删除，改回内置的号段数据。确定吗？";
}  // namespace menu_text

// The file patterns the import chooser offers (".zdb" is a zip).
inline constexpr const char* kDataFilePatterns[] = {"*.dat", "*.zdb", "*.tsv", "*.txt", "*.zip"};

// What 导入新的号段数据… or 恢复内置数据 did.
struct DataChange {
  bool changed = false;            // the data in use is another one now
  bool needsConfirmation = false;  // nothing changed yet: ask the user, then call again confirmed
  Text message;                    // GBK: what happened, or the question to ask
};
DataChange importDataFromMenu(const std::string& pathUtf8, bool confirmed = false);
// What an import or update did, in the window's words: the engine's
// message as a sentence, the file the user chose (nameUtf8, when not empty)
// instead of the program's own copy, and the question after a reason to ask.
DataChange dataChangeOf(const DataImportResult& r, const std::string& nameUtf8 = "");
// Going back is offered only while imported data is in use.
bool resetDataAllowed();
// Asks nothing: the window has asked kResetQuestion first. Changes nothing
// and says so while the built-in data is in use.
DataChange resetDataFromMenu();

// A filter's outcome: the box's new text and what to tell the user.
struct SegmentBoxEdit {
  Text text;
  std::size_t kept = 0;
  std::size_t removed = 0;
  // "可以生成：N个号码！" (N = kept x 10000, as the harvest counts) and a
  // line saying how many segments were removed.
  Text message;
};

// Keeps the segments of one carrier: 移动, 联通, 电信 and 广电 their own
// segments (not those of the virtual operators on their networks), 虚拟运营商
// the segments of every virtual operator. A member that is not a seven-digit
// segment belongs to no carrier and goes.
SegmentBoxEdit keepCarrier(const Text& boxText, MenuCarrier which);

// Drops every member that appeared before; the first of each stays.
SegmentBoxEdit removeDuplicateSegments(const Text& boxText);

// The label of the 只保留开头为… dialog; after a wrong entry it also says
// what is wrong (the dialog stays open with the text as typed).
Text prefixDialogLabel(const Status& problem = Status());

// Keeps the segments that start with one of the prefixes in prefixInput (3 to
// 7 digits each, separated by commas, 、 or white space). An empty or bad
// list is an invalid argument; *out is then unchanged.
Status keepPrefixes(const Text& boxText, const Text& prefixInput, SegmentBoxEdit* out);

// One answer line per input line, so the answers can be pasted beside the
// numbers: the number as given, province, city and carrier, tab-separated;
// the number and "错误：" with the reason for a line that is not a number; an
// empty line for a blank one. Lines end as the input's do (CR LF when its
// first line break is CR LF, as in a Windows edit box; else LF).
Text lookupNumbersText(const Text& numbersInput);

// The segment data in use: its month, how many segments and cities it has,
// and whether it is built in or imported (with the file it came from).
Text segmentDataSummaryText();

// 关于: the program's name (the window's) and version, the segment data in
// use, the licence and where the NOTICE file with the data's sources and
// terms is on this platform (noticePlace, GBK), and where number files go
// when 保存路径 is empty (defaultFolder, GBK).
Text aboutText(const Text& defaultFolder, const Text& noticePlace);

// The segment's group in 只保留运营商 (the segment data's carrier, with
// virtual operators apart from their networks); false for a segment in none
// of the five.
bool menuCarrierOfSegment(std::uint32_t segment, MenuCarrier* out);

}  // namespace haoduan
