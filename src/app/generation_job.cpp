#include "app/generation_job.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "app/segment_box.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// A seven-digit segment's block: 10000 numbers of 11 digits and CR LF.
constexpr long long kSegmentBlockBytes = 10000LL * 13;

// 进度条1 during a job: maximum members/100, one step per 100 members written.
class OuterBar : public GenerationObserver {
 public:
  explicit OuterBar(Controls& controls) : controls_(controls) {}
  void started(int64_t members) override {
    controls_.setProgressMaximum(ProgressBar::outer,
                                 truncateToInt(static_cast<double>(members) / kMembersPerStep));
  }
  void stepWritten(int64_t) override {
    const int position = controls_.progressPosition(ProgressBar::outer);
    controls_.setProgressPosition(ProgressBar::outer, truncateToInt(position + 1.0));
  }

 private:
  Controls& controls_;
};

// The one message of a run: "写出完毕！" first when it finished, then what
// it wrote (or that it wrote no segment), then the tokens it left out.
Text generationMessage(const GenerationReport& report, const BoxSegments& box, bool boxEmpty) {
  static const Text noneEmpty = gbk("没有写出号码段：号码段框是空的。");
  static const Text noneValid = gbk("没有写出号码段：框中没有 7 位的手机号码段。");
  Text message = report.message;
  if (report.cancelled && !report.fileName.empty()) {
    message += gbk("\n文件：") + report.fileName;
  } else if (!report.failed() && !report.cancelled) {
    message += "\n";
    if (report.members > 0) {
      message += writtenSummaryText(report);
    } else {
      message += boxEmpty ? noneEmpty : noneValid;
    }
  }
  if (box.repeated > 0 && report.written > 0) message += "\n" + box.repeatedLine("已重复写出");
  if (box.others > 0) message += "\n" + box.othersLine("没有写出");
  return message;
}

// Bytes as a person reads them, in decimal units as disks are sold:
// "260 KB", "762 MB", "3.2 GB".
Text sizeText(long long bytes) {
  char out[32];
  if (bytes >= 1000LL * 1000 * 1000) {
    std::snprintf(out, sizeof out, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else if (bytes >= 1000LL * 1000) {
    std::snprintf(out, sizeof out, "%lld MB", (bytes + 500000) / 1000000);
  } else {
    std::snprintf(out, sizeof out, "%lld KB", (bytes + 500) / 1000);
  }
  return Text(out);
}

long long freeBytesOf(const SharedState& state, const std::string& folderUtf8) {
  if (state.freeSpace) return state.freeSpace(folderUtf8);
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(
      std::filesystem::path(std::u8string(folderUtf8.begin(), folderUtf8.end())), ec);
  return ec ? -1 : static_cast<long long>(space.available);
}

// A file that would not fit is asked about before a byte is written (否 by
// default): a full disk halfway through helps nobody. True to go on.
bool roomOrConsent(Controls& controls, const SharedState& state, const std::string& folder,
                   std::size_t members, Text* refusal) {
  const long long needed = static_cast<long long>(members) * kSegmentBlockBytes;
  const long long free = freeBytesOf(state, folder);
  if (free < 0 || free >= needed) return true;
  const Text sizes =
      joinTexts(gbk("磁盘剩余 "), sizeText(free), gbk("，写出约需 "), sizeText(needed), gbk("。"));
  if (controls.askYesNo(sizes + gbk("仍然写出吗？"))) return true;
  *refusal = gbk("没有写出：") + sizes;
  return false;
}

}  // namespace

GenerationReport runGeneration(Controls& controls, SharedState& state) {
  GenerationReport report;
  Text fileName;
  int64_t members = 0;
  BoxSegments box;
  bool boxEmpty = true;
  try {
    // The list is the box's segments as read here, and nothing else: only
    // its segments, so a word, a torn token or a line break never becomes
    // "numbers", and no other job can change the list this run writes.
    box = readSegmentBox(controls.editText(EditBox::segments));
    boxEmpty = box.segments.empty() && box.others == 0;
    members = static_cast<int64_t>(box.segments.size());

    // 编辑框1 in full: a folder GBK cannot spell is still the one named.
    std::string folder = controls.editTextUtf8(EditBox::path);
    if (folder.empty()) {
      // The program's own folder, or where the window found one it may write to.
      const Text fallback = joinTexts(
          state.defaultFolder.empty() ? getRunDirectory() : state.defaultFolder, pathSeparator());
      controls.setEditText(EditBox::path, fallback);
      folder = gbkToUtf8(fallback);
    }
    Text province = controls.selectedItemText(ComboBox::province);
    Text city = textLeftOfFirst(controls.selectedItemText(ComboBox::city), ",");
    const std::string utf8Name =
        folder + gbkToUtf8(joinTexts(numberFileBase(Text(), province, city), ".txt"));
    fileName = utf8ToGbk(utf8Name);  // as the messages can say it

    if (Text refusal; !roomOrConsent(controls, state, folder, box.segments.size(), &refusal)) {
      state.generationBusy = false;
      report.fileName = fileName;
      report.members = members;
      report.cancelled = true;
      report.message = refusal + gbk("\n文件：") + fileName;
      controls.showMessage(report.message);
      return report;
    }

    OuterBar bar(controls);
    report = writeNumberFileUtf8(utf8Name, fileName, box.segments, bar, &state.stopWriting,
                                 FileOpening::appendComposed);
  } catch (const std::bad_alloc&) {
    report = generationStopped(fileName, members, true);
  } catch (...) {
    // A job thread must not die silently with the guard still set.
    report = generationStopped(fileName, members, false);
  }
  state.generationBusy = false;
  report.message = generationMessage(report, box, boxEmpty);
  controls.showMessage(report.message);
  return report;
}

}  // namespace haoduan
