#include "cli/harvest_run.h"

#include <algorithm>

#include "text/encoding.h"

namespace haoduan::cli {
namespace {

// The window's two bars folded into one line: cities done plus the share of
// the current city's prefix pages.
class ProgressObserver : public HarvestObserver {
 public:
  ProgressObserver(const Selection& s, ProgressDisplay& progress,
                   const std::function<void(Text&&)>& onCity)
      : single_(s.city.has_value()),
        cityCount_(static_cast<int>(s.regionCities().size())),
        progress_(progress),
        onCity_(onCity) {}

  void cityPageRead(int links) override {
    pageMax_ = links;
    pagePos_ = 0;
    ++pages_;
    draw();
  }
  void prefixPageRead(int index) override {
    pagePos_ = index;
    ++pages_;
    draw();
  }
  void cityFinished(size_t index, const CityReport&, Text&& segments) override {
    onCity_(std::move(segments));
    if (single_) return;
    citiesDone_ = static_cast<int>(index) + 1;
    pageMax_ = pagePos_ = 0;
    draw();
  }

 private:
  void draw() {
    const double share = pageMax_ > 0 ? static_cast<double>(pagePos_) / pageMax_ : 0;
    const double fraction = (citiesDone_ + share) / std::max(cityCount_, 1);
    std::string counts =
        single_ ? "页 " + std::to_string(pagePos_) + "/" + std::to_string(pageMax_)
                : "城市 " + std::to_string(citiesDone_) + "/" + std::to_string(cityCount_);
    progress_.update(fraction, counts, pages_);
  }

  bool single_;
  int cityCount_;
  ProgressDisplay& progress_;
  const std::function<void(Text&&)>& onCity_;
  int citiesDone_ = 0, pageMax_ = 0, pagePos_ = 0;
  double pages_ = 0;
};

// Hands each city over, no bar (the offline data answers at once).
class PlainObserver : public HarvestObserver {
 public:
  explicit PlainObserver(const std::function<void(Text&&)>& onCity) : onCity_(onCity) {}
  void cityFinished(size_t, const CityReport&, Text&& segments) override {
    onCity_(std::move(segments));
  }

 private:
  const std::function<void(Text&&)>& onCity_;
};

}  // namespace

Source parseSource(const std::string& s) {
  return s == "site" ? Source::site : s == "offline" ? Source::offline : Source::automatic;
}

Text siteRootOf(std::string site) {
  if (site.empty()) return siteRootUrl();
  if (site.back() != '/') site += '/';
  return utf8ToGbk(site);
}

HarvestOutcome runCliHarvest(const Selection& s, Source source, const Text& siteRoot,
                             ProgressDisplay& progress, std::ostream& err,
                             const std::function<void(Text&&)>& onCity,
                             const std::atomic<bool>* cancel) {
  HarvestOutcome outcome;
  const OfflineSource& offline = builtInOfflineSource();
  const std::string version = gbkToUtf8(offline.version);
  HarvestOptions options;
  options.siteRoot = siteRoot;
  options.fallback = &offline;
  options.cancel = cancel;

  if (source == Source::offline) {
    options.mode = HarvestOptions::Mode::offlineOnly;
    PlainObserver observer(onCity);
    HarvestResult result = harvestCities(s.regionCities(), options, observer);
    std::vector<std::string> empty;
    for (const CityReport& c : result.cities) {
      if (c.segments == 0) empty.push_back(gbkToUtf8(c.city.name));
    }
    if (!empty.empty()) {
      err << "haoduan: 离线数据（libphonenumber " << version << "）中没有 " << joinNames(empty)
          << " 的号码段\n";
    }
    return outcome;
  }

  options.mode = source == Source::automatic ? HarvestOptions::Mode::siteWithFallback
                                             : HarvestOptions::Mode::site;
  progress.start("获取 " + s.province + " " + s.cityPart(), "页/秒");
  ProgressObserver observer(s, progress, onCity);
  HarvestResult result = harvestCities(s.regionCities(), options, observer);
  progress.finish();
  outcome.interrupted = result.cancelled;

  std::vector<std::string> fromOffline, offlineEmpty;
  for (const CityReport& c : result.cities) {
    if (c.source != SegmentSource::offline) continue;
    (c.segments > 0 ? fromOffline : offlineEmpty).push_back(gbkToUtf8(c.city.name));
  }
  // A city whose city page got no answer cost exactly that one page; where the
  // offline data gave its segments, nothing is missing.
  const int uncovered = result.failedPages() - static_cast<int>(fromOffline.size());
  if (!fromOffline.empty()) {
    err << "haoduan: 号码段网站无法连接，" << joinNames(fromOffline)
        << " 的号码段取自离线数据（libphonenumber " << version << "）\n";
  }
  if (!offlineEmpty.empty()) {
    err << "haoduan: 号码段网站无法连接，离线数据中也没有 " << joinNames(offlineEmpty)
        << " 的号码段\n";
  }
  if (uncovered > 0) {
    err << "haoduan: 有 " << uncovered << " 个页面未能获取（无响应），号码段列表可能不完整\n";
    outcome.incomplete = true;
  }
  return outcome;
}

}  // namespace haoduan::cli
