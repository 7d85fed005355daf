#include "cli/harvest_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/commands.h"
#include "cli/job_command.h"
#include "offline/offline_segments.h"
#include "offline/segment_data.h"
#include "text/encoding.h"

namespace haoduan::cli {
namespace {

using CityHandler = std::function<void(const CityReport&, Text&&)>;

// The window's two bars folded into one line: cities done plus the share of
// the current city's prefix pages, and the page waited for with the seconds
// it has taken so far. A slow or silent site keeps the harvesting thread in
// one fetch for up to a page's whole timeout: tick() redraws the seconds from
// another thread meanwhile, so every call takes the lock.
class ProgressObserver : public HarvestObserver {
 public:
  ProgressObserver(const Selection& s, ProgressDisplay& progress, const CityHandler& onCity)
      : single_(s.city.has_value()),
        cityCount_(static_cast<int>(s.regionCities().size())),
        progress_(progress),
        onCity_(onCity) {}

  void pageAsked(const RegionCity& city, int page, int pages) override {
    std::lock_guard lock(mutex_);
    waitingCity_ = gbkToUtf8(city.name);
    waitingPage_ = page;
    waitingPages_ = pages;
    askedAt_ = progress_.now();
    waiting_ = true;
    shownSeconds_ = 0;
    draw();
  }
  void cityPageRead(int links) override {
    std::lock_guard lock(mutex_);
    waiting_ = false;
    pageMax_ = links;
    pagePos_ = 0;
    ++pages_;
    draw();
  }
  void prefixPageRead(int index) override {
    std::lock_guard lock(mutex_);
    waiting_ = false;
    pagePos_ = index;
    ++pages_;
    draw();
  }
  void cityFinished(size_t index, const CityReport& report, Text&& segments) override {
    std::lock_guard lock(mutex_);
    waiting_ = false;
    onCity_(report, std::move(segments));
    // The cities the directory lacks come from the offline data at once.
    if (single_ || report.unlisted) return;
    citiesDone_ = static_cast<int>(index) + 1;
    pageMax_ = pagePos_ = 0;
    draw();
  }
  // Redraws when the whole seconds waited for the page in flight changed.
  void tick() {
    std::lock_guard lock(mutex_);
    if (waiting_ && waitedSeconds() != shownSeconds_) draw();
  }

 private:
  long long waitedSeconds() const {
    return static_cast<long long>(std::max(0.0, progress_.now() - askedAt_));
  }
  void draw() {
    const double share = pageMax_ > 0 ? static_cast<double>(pagePos_) / pageMax_ : 0;
    const double fraction = (citiesDone_ + share) / std::max(cityCount_, 1);
    std::string counts =
        single_ ? "页 " + std::to_string(pagePos_) + "/" + std::to_string(pageMax_)
                : "城市 " + std::to_string(citiesDone_) + "/" + std::to_string(cityCount_);
    if (waiting_) {
      shownSeconds_ = waitedSeconds();
      counts += "  " + waitingCity_ +
                (waitingPage_ == 0 ? std::string(" 城市页")
                                   : " 第 " + std::to_string(waitingPage_) + "/" +
                                         std::to_string(waitingPages_) + " 页") +
                " 已等 " + std::to_string(shownSeconds_) + " 秒";
    }
    progress_.update(fraction, counts, pages_);
  }

  std::mutex mutex_;
  bool single_;
  int cityCount_;
  ProgressDisplay& progress_;
  const CityHandler& onCity_;
  int citiesDone_ = 0, pageMax_ = 0, pagePos_ = 0;
  double pages_ = 0;
  bool waiting_ = false;
  std::string waitingCity_;
  int waitingPage_ = 0, waitingPages_ = 0;
  double askedAt_ = 0;
  long long shownSeconds_ = 0;
};

// Calls the observer's tick() a few times a second on a thread of its own
// while it lives.
class WaitTicker {
 public:
  explicit WaitTicker(ProgressObserver& observer)
      : thread_([this, &observer] {
          std::unique_lock lock(mutex_);
          while (!stop_) {
            if (wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
              break;
            }
            lock.unlock();
            observer.tick();
            lock.lock();
          }
        }) {}
  ~WaitTicker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  WaitTicker(const WaitTicker&) = delete;
  WaitTicker& operator=(const WaitTicker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Hands each city over, no bar (the offline data answers at once).
class PlainObserver : public HarvestObserver {
 public:
  explicit PlainObserver(const CityHandler& onCity) : onCity_(onCity) {}
  void cityFinished(size_t, const CityReport& report, Text&& segments) override {
    onCity_(report, std::move(segments));
  }

 private:
  const CityHandler& onCity_;
};

}  // namespace

HarvestOptions harvestOptionsOf(const JobOptions& o, const CommandIo& io) {
  HarvestOptions options;
  if (!o.site.empty()) {
    std::string site = o.site;
    if (site.back() != '/') site += '/';
    options.siteRoot = utf8ToGbk(site);
  }
  options.limits.totalTimeoutMs = static_cast<long>(o.timeoutSeconds * 1000);
  // A shorter whole-page limit also bounds the connection and the silence.
  options.limits.connectTimeoutMs =
      std::min(options.limits.connectTimeoutMs, options.limits.totalTimeoutMs);
  options.limits.stallTimeoutMs =
      std::min(options.limits.stallTimeoutMs, options.limits.totalTimeoutMs);
  if (io.env.retryPauseMs >= 0) options.retryPauseMs = io.env.retryPauseMs;
  if (io.env.interrupt) options.cancel = &io.env.interrupt->stopHarvest;
  return options;
}

namespace {

HarvestOptions::Mode modeOf(Source source) {
  return source == Source::offline     ? HarvestOptions::Mode::offlineOnly
         : source == Source::merge     ? HarvestOptions::Mode::merge
         : source == Source::automatic ? HarvestOptions::Mode::siteWithFallback
                                       : HarvestOptions::Mode::site;
}

// The cities the offline data has no segments for, grouped by why.
void reportOfflineGaps(const HarvestSummary& summary, const std::string& label, std::ostream& err) {
  std::vector<std::pair<std::string, std::vector<std::string>>> empty;
  for (const RegionCity& c : summary.emptyCities) {
    const std::string reason = offlineCityGap(c.province, c.name);
    auto group =
        std::find_if(empty.begin(), empty.end(), [&](const auto& g) { return g.first == reason; });
    if (group == empty.end()) group = empty.insert(empty.end(), {reason, {}});
    group->second.push_back(gbkToUtf8(c.name));
  }
  for (const auto& [reason, names] : empty) {
    err << "haoduan: 离线数据（" << label << "）中没有 " << joinNames(names) << " 的号码段"
        << (reason.empty() ? "" : "：" + reason) << "\n";
  }
}

// What a harvest that went to the site says after it: the cities the site
// left out and where their segments came from, or merge's counts; and
// whether the result is incomplete.
bool reportSiteHarvest(const HarvestSummary& summary, Source source, bool quiet,
                       const std::vector<std::string>& mergeCounts, const std::string& label,
                       std::ostream& err) {
  bool incomplete = false;
  if (summary.badLinks > 0) err << "haoduan: " << gbkToUtf8(badLinksSentence(summary)) << "\n";
  const auto names = [](const TextList& gbkNames) {
    std::vector<std::string> out;
    for (const Text& n : gbkNames) out.push_back(gbkToUtf8(n));
    return joinNames(out);
  };

  if (source == Source::merge) {
    if (!quiet) {
      for (const std::string& line : mergeCounts) {
        err << "haoduan: " << line << "（" << label << "）\n";
      }
    }
  } else {
    // A page that answered but gave nothing usable is no success either.
    for (const HarvestSummary::BlankCity& c : summary.blankCities) {
      if (source != Source::site) continue;
      err << "haoduan: 网站没有给出 " << gbkToUtf8(c.name) << " 的号码段：城市页（"
          << gbkToUtf8(c.cityPage)
          << "）上没有可用的号码段链接。网站可能改版或拦截了访问，可稍后再试，或用 --source "
             "auto 改用离线数据\n";
      incomplete = true;
    }
    if (!summary.offlineCities.empty()) {
      err << "haoduan: " << names(summary.offlineCities) << " 的号码段取自离线数据（" << label
          << "）：网站没有给出号码段"
          << (summary.offlineCityFailures.empty()
                  ? "（城市页上没有号码段链接）"
                  : "（" + gbkToUtf8(describeFailures(summary.offlineCityFailures)) + "）")
          << "\n";
    }
    if (!summary.emptyCities.empty()) {
      std::vector<std::string> neither;
      for (const RegionCity& c : summary.emptyCities) neither.push_back(gbkToUtf8(c.name));
      err << "haoduan: 网站和离线数据都没有 " << joinNames(neither) << " 的号码段\n";
    }
  }
  if (!summary.unlistedCities.empty()) {
    err << "haoduan: " << gbkToUtf8(unlistedCitiesSentence(summary, utf8ToGbk(label))) << "\n";
  }
  if (!summary.uncovered.empty()) {
    err << "haoduan: " << gbkToUtf8(uncoveredPagesSentence(summary)) << "\n";
    incomplete = true;
  }
  return incomplete;
}

}  // namespace

HarvestOutcome runCliHarvest(const Selection& s, Source source, HarvestOptions options,
                             ProgressDisplay& progress, std::ostream& err, bool quiet,
                             const std::function<void(CitySegments&&)>& onCity) {
  HarvestOutcome outcome;
  // Asked anew: an import in this process renames the data.
  const std::string label = segmentDataLabel();
  options.fallback = &offlineSourceInUse();
  const std::vector<RegionCity> cities = s.regionCities();
  if (!s.city) {
    options.wholeProvince = cities.empty() ? utf8ToGbk(s.province) : cities.front().province;
  }
  options.mode = modeOf(source);

  // Every city's segments as they come, tagged with their source.
  std::vector<std::string> mergeCounts;
  const CityHandler handOver = [&](const CityReport& report, Text&& text) {
    CitySegments city{report.city, splitText(text, " "), {}};
    city.sources.assign(static_cast<size_t>(report.siteSegments), SegmentSource::site);
    city.sources.resize(city.segments.size(), SegmentSource::offline);
    if (source == Source::merge) {
      mergeCounts.push_back(gbkToUtf8(report.city.name) + "：网站 " +
                            std::to_string(report.siteSegments) + " 个号码段，离线数据补上 " +
                            std::to_string(report.offlineSegments) + " 个");
    }
    onCity(std::move(city));
  };

  if (source == Source::offline) {
    PlainObserver observer(handOver);
    reportOfflineGaps(summarize(harvestCities(cities, options, observer)), label, err);
    return outcome;
  }
  progress.start("获取 " + s.province + " " + s.cityPart(), "页/秒");
  ProgressObserver observer(s, progress, handOver);
  HarvestResult result;
  {
    // Only a line that is drawn needs its seconds counted.
    std::optional<WaitTicker> ticker;
    if (progress.enabled()) ticker.emplace(observer);
    result = harvestCities(cities, options, observer);
  }
  const HarvestSummary summary = summarize(result);
  progress.finish();
  outcome.interrupted = summary.interrupted;
  outcome.incomplete = reportSiteHarvest(summary, source, quiet, mergeCounts, label, err);
  return outcome;
}

}  // namespace haoduan::cli
