#include "app/harvest_job.h"

#include <new>

#include "text/encoding.h"

namespace haoduan {
namespace {

// 进度条2 follows the prefix pages of the city being harvested.
class InnerBar : public HarvestObserver {
 public:
  explicit InnerBar(Controls& controls) : controls_(controls) {}
  void cityPageRead(int links) override { controls_.setProgressMaximum(ProgressBar::inner, links); }
  void prefixPageRead(int index) override {
    controls_.setProgressPosition(ProgressBar::inner, index);
  }

 protected:
  Controls& controls_;
};

// The job's view: each finished city goes into 编辑框2, then 进度条1 moves
// (only when harvesting every city).
class WindowObserver : public InnerBar {
 public:
  WindowObserver(Controls& controls, bool allCities) : InnerBar(controls), all_(allCities) {}
  void cityFinished(size_t index, const CityReport&, Text&& segments) override {
    controls_.appendSegments(segments);
    if (all_) controls_.setProgressPosition(ProgressBar::outer, static_cast<int>(index) + 1);
  }

 private:
  bool all_;
};

RegionCity cityOfItem(const Text& province, const Text& item) {
  return {province, textLeftOfFirst(item, ","), textRightOfLast(item, ",")};
}

// The one message of a job: the count, then what it could not get and what
// stood in for it, each said once.
Text countMessage(const HarvestReport& report, const HarvestResult& result,
                  const OfflineSource* offline) {
  static const Text countHead = gbk("可以生成：");
  static const Text countTail = gbk("个号码！");
  const double numbers = static_cast<double>(report.members) * 10000.0;
  Text message = joinTexts(countHead, numberToText(numbers), countTail);
  const std::vector<PageFailure> uncovered = result.uncoveredFailures();
  if (!uncovered.empty()) {
    message += gbk("\n有 ") + numberToText(static_cast<double>(uncovered.size())) +
               gbk(" 个页面未能获取（") + describeFailures(uncovered) +
               gbk("），号码段列表可能不完整。");
  }
  int replaced = 0, neither = 0;
  std::vector<PageFailure> replacedFailures;  // why the site gave those cities nothing
  for (const CityReport& c : result.cities) {
    if (c.source != SegmentSource::offline) continue;
    ++(c.segments > 0 ? replaced : neither);
    if (c.segments > 0) {
      replacedFailures.insert(replacedFailures.end(), c.failures.begin(), c.failures.end());
    }
  }
  if (replaced > 0) {
    message += gbk("\n其中 ") + numberToText(replaced) + gbk(" 个城市的号码段网站没有给出（") +
               (replacedFailures.empty() ? gbk("城市页上没有号码段链接")
                                         : describeFailures(replacedFailures)) +
               gbk("），已改用离线数据（") + offline->label + gbk("）。");
  }
  if (neither > 0) {
    message +=
        gbk("\n另有 ") + numberToText(neither) + gbk(" 个城市网站和离线数据都没有给出号码段。");
  }
  return message;
}

}  // namespace

Text harvestCity(Controls& controls, const Text& slug, const Text& siteRoot, HarvestTally* tally,
                 const HarvestOptions& base) {
  HarvestOptions options = base;
  options.mode = HarvestOptions::Mode::site;
  options.siteRoot = siteRoot;
  InnerBar bar(controls);
  CityReport report;
  Text segments = harvestCitySegments({Text(), Text(), slug}, options, bar, report);
  if (tally) {
    tally->failedPages += static_cast<int>(report.failures.size());
    if (report.cityPageFailed) tally->cityPageFailed = true;
  }
  return segments;
}

namespace {

HarvestReport harvestJob(Controls& controls, SharedState& state, const Text& siteRoot,
                         const OfflineSource* offline, const HarvestOptions& base) {
  static const Text allItem = gbk("全部,");

  const Text province = controls.selectedItemText(ComboBox::province);
  const Text selected = controls.selectedItemText(ComboBox::city);
  const bool all = compareTexts(selected, allItem) == 0;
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
  WindowObserver observer(controls, all);
  HarvestResult result = harvestCities(cities, options, observer);

  controls.setProgressPosition(ProgressBar::outer, 0);
  controls.setProgressPosition(ProgressBar::inner, 0);

  SegmentList list = splitText(controls.editText(EditBox::segments), " ");
  HarvestReport report;
  report.cities = static_cast<int>(result.cities.size());
  report.members = listCount(list);
  report.failedPages = result.failedPages();
  report.offlineCities = result.offlineCities();
  state.segmentList.replace(std::move(list));
  controls.showMessage(countMessage(report, result, offline));
  return report;
}

}  // namespace

HarvestReport runHarvest(Controls& controls, SharedState& state, const Text& siteRoot,
                         const OfflineSource* offline, const HarvestOptions& base) {
  Text message;
  try {
    return harvestJob(controls, state, siteRoot, offline, base);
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
