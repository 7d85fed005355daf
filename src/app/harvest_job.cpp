#include "app/harvest_job.h"

#include <algorithm>
#include <memory>
#include <new>

#include "app/segment_box.h"
#include "numbers/segment_facts.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// The job's view: 进度条2 follows the prefix pages of the city being
// harvested; each finished city goes into 编辑框2, then 进度条1 moves (only
// when harvesting every city).
class WindowObserver : public HarvestObserver {
 public:
  WindowObserver(Controls& controls, bool allCities, RunningHarvests::Entry& entry)
      : controls_(controls), all_(allCities), entry_(entry) {}
  void pageAsked(const RegionCity& city, int page, int pages) override {
    entry_.asking(city.name, page, pages);
  }
  void cityPageRead(int links) override { controls_.setProgressMaximum(ProgressBar::inner, links); }
  void prefixPageRead(int index) override {
    controls_.setProgressPosition(ProgressBar::inner, index);
  }
  void cityFinished(size_t index, const CityReport& report, Text&& segments) override {
    controls_.appendSegments(segments);
    // The cities the list lacks come after its last one, at the bar's end.
    if (all_ && !report.unlisted) {
      controls_.setProgressPosition(ProgressBar::outer, static_cast<int>(index) + 1);
    }
  }

 private:
  Controls& controls_;
  bool all_;
  RunningHarvests::Entry& entry_;
};

RegionCity cityOfItem(const Text& province, const Text& item) {
  return {province, textLeftOfFirst(item, ","), textRightOfLast(item, ",")};
}

// The one message of a job: the count, then what it could not get and what
// stood in for it, each said once.
Text countMessage(const HarvestReport& report, const BoxSegments& box,
                  const HarvestSummary& summary, const OfflineSource* offline) {
  Text message;
  if (report.stopped) {
    message =
        joinTexts(gbk("已停止获取号码段：完成了 "),
                  numberToText(static_cast<double>(std::min(report.cities, report.citiesAsked))),
                  " / ", numberToText(static_cast<double>(report.citiesAsked)),
                  gbk(" 个城市，已获取的号码段留在框中，正在获取的页面已放弃。\n"));
  }
  message += numbersToGenerateText(static_cast<std::size_t>(report.members));
  // A city harvested twice (杭州, then 浙江省 全部) would be written twice.
  if (box.repeated > 0) message += "\n" + box.repeatedLine("生成时会重复写出");
  if (box.others > 0) message += "\n" + box.othersLine("生成时不会写出");
  static const Text stop = gbk("。");
  if (!summary.uncovered.empty()) message += "\n" + uncoveredPagesSentence(summary) + stop;
  if (!summary.offlineCities.empty()) {
    message +=
        gbk("\n其中 ") + numberToText(static_cast<double>(summary.offlineCities.size())) +
        gbk(" 个城市的号码段网站没有给出（") +
        (summary.offlineCityFailures.empty() ? gbk("城市页上没有号码段链接")
                                             : describeFailures(summary.offlineCityFailures)) +
        gbk("），已改用离线数据（") + offline->labelNow() + gbk("）。");
  }
  if (!summary.unlistedCities.empty()) {
    message += "\n" + unlistedCitiesSentence(summary, offline->labelNow()) + stop;
  }
  if (!summary.emptyCities.empty()) {
    message += gbk("\n另有 ") + numberToText(static_cast<double>(summary.emptyCities.size())) +
               gbk(" 个城市网站和离线数据都没有给出号码段。");
  }
  if (summary.badLinks > 0) message += "\n" + badLinksSentence(summary) + stop;
  return message;
}

HarvestReport harvestJob(Controls& controls, RunningHarvests::Entry& entry, const Text& siteRoot,
                         const OfflineSource* offline, const HarvestOptions& base) {
  const Text province = controls.selectedItemText(ComboBox::province);
  const Text selected = controls.selectedItemText(ComboBox::city);
  const bool all = compareTexts(selected, allCitiesItem()) == 0;
  std::vector<RegionCity> cities;
  if (all) {
    const int count = controls.comboCount(ComboBox::city);
    controls.setProgressMaximum(ProgressBar::outer, count - 1);
    for (int i = 1; i <= count - 1; ++i) {
      cities.push_back(cityOfItem(province, controls.comboItemText(ComboBox::city, i)));
    }
  } else {
    cities.push_back(cityOfItem(province, selected));
  }

  HarvestOptions options = base;
  options.siteRoot = siteRoot;
  options.mode = HarvestOptions::Mode::site;
  if (offline != nullptr) {
    options.mode = HarvestOptions::Mode::siteWithFallback;
    options.fallback = offline;
  }
  if (all) options.wholeProvince = province;
  options.cancel = entry.stopFlag();
  WindowObserver observer(controls, all, entry);
  HarvestResult result = harvestCities(cities, options, observer);

  controls.setProgressPosition(ProgressBar::outer, 0);
  controls.setProgressPosition(ProgressBar::inner, 0);

  // The box as 生成 will read it: its segments, whatever else it holds.
  BoxSegments box = readSegmentBox(controls.editText(EditBox::segments));
  HarvestReport report;
  report.cities = static_cast<int>(result.cities.size());
  report.members = static_cast<int>(box.segments.size());
  report.failedPages = result.failedPages();
  report.stopped = result.cancelled;
  report.citiesAsked = static_cast<int>(cities.size());
  if (report.stopped && !result.cities.empty() && result.cities.back().interrupted) {
    --report.cities;  // the city cut short keeps what it got, but is not done
  }
  const HarvestSummary summary = summarize(result);
  report.offlineCities =
      static_cast<int>(summary.offlineCities.size() + summary.unlistedCities.size());
  controls.showMessage(countMessage(report, box, summary, offline));
  return report;
}

}  // namespace

HarvestReport runHarvest(Controls& controls, SharedState& state, const Text& siteRoot,
                         const OfflineSource* offline, const HarvestOptions& base) {
  Text message;
  try {
    const std::unique_ptr<RunningHarvests::Entry> entry = state.harvests.enter();
    return harvestJob(controls, *entry, siteRoot, offline, base);
  } catch (const std::bad_alloc&) {
    // A huge page with several jobs running: this job stops, the window lives on.
    message = gbk("获取号码段时内存不足，已停止；号码段列表可能不完整。");
  } catch (...) {
    // A job thread must not take the window program with it.
    message = gbk("获取号码段时出错，已停止；号码段列表可能不完整。");
  }
  controls.setProgressPosition(ProgressBar::outer, 0);
  controls.setProgressPosition(ProgressBar::inner, 0);
  controls.showMessage(message);
  return HarvestReport();
}

}  // namespace haoduan
