/*
 * Runs the window's data update: fetches and imports segment data through updateSegmentData while
 * 进度条1 follows the download, asks before storing older data, and ends with exactly one message.
 * DownloadBar holds 进度条1 for the job, emptying it when built and when destroyed. optionsFor wires
 * its show method in as the progress callback, which captures the bar by reference, so the bar
 * must outlive every updateSegmentData call made with those options.
 */
#include "app/data_update_job.h"

#include <algorithm>

#include "offline/segment_update.h"
#include "text/encoding.h"

namespace haoduan {

std::string defaultDataUpdateUrl() {
  return kSegmentDataUrl;
}

namespace {

// 进度条1 in kilobytes; an unknown size shows as an empty bar.
class DownloadBar {
 public:
  explicit DownloadBar(Controls& controls) : controls_(controls) {
    controls_.setProgressMaximum(ProgressBar::outer, 0);
    controls_.setProgressPosition(ProgressBar::outer, 0);
  }
  ~DownloadBar() {
    controls_.setProgressMaximum(ProgressBar::outer, 0);
    controls_.setProgressPosition(ProgressBar::outer, 0);
  }
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  // Sizes are divided by `scale` to fit 0..32767. For expected 100000, scale is 4 and the maximum
  // is 25000; received 50000 shows as 12500. The position is written only when it crosses one of
  // 200 equal steps (here every 125). An unknown size (expected 0) gives scale 1, maximum 0 and
  // position 0: an empty bar.
  void show(std::size_t received, std::size_t expected) {
    // The bar's range is 0..32767: the sizes are scaled to fit.
    const std::size_t scale = expected / kProgressLimit + 1;
    const int maximum = static_cast<int>(expected / scale);
    const int position = expected > 0 ? static_cast<int>(std::min(received, expected) / scale) : 0;
    // One window call per visible step, not one per network read.
    if (maximum != maximum_) {
      maximum_ = maximum;
      controls_.setProgressMaximum(ProgressBar::outer, maximum);
    }
    if (position * 200LL / (maximum > 0 ? maximum : 1) !=
        shown_ * 200LL / (maximum > 0 ? maximum : 1)) {
      shown_ = position;
      controls_.setProgressPosition(ProgressBar::outer, position);
    }
  }

 private:
  Controls& controls_;
  int maximum_ = 0;
  int shown_ = 0;
};

DataUpdateOptions optionsFor(const std::string& urlUtf8, const std::atomic<bool>& stop,
                             const FetchLimits& limits, DownloadBar& bar) {
  DataUpdateOptions options;
  options.url = urlUtf8;
  options.cancel = &stop;
  options.limits = limits;
  options.progress = [&bar](std::size_t received, std::size_t expected) {
    bar.show(received, expected);
  };
  return options;
}

}  // namespace

DataChange runDataUpdate(Controls& controls, const std::string& urlUtf8,
                         const std::atomic<bool>& stop, const FetchLimits& limits) {
  DataChange change;
  {
    // The bar lives only in this block, so its destructor empties 进度条1 before the message box
    // appears. The options, whose callback refers to the bar, share that scope.
    DownloadBar bar(controls);
    DataUpdateOptions options = optionsFor(urlUtf8, stop, limits, bar);
    change = dataChangeOf(updateSegmentData(options));
    // Older data: asked, then fetched again and stored only on 是.
    if (change.needsConfirmation && !stop && controls.askYesNo(change.message)) {
      options.force = true;
      change = dataChangeOf(updateSegmentData(options));
    } else if (change.needsConfirmation) {
      change.needsConfirmation = false;
      change.message = gbk("没有更新：在用的数据没有改变。");
    }
  }
  controls.showMessage(change.message);
  return change;
}

}  // namespace haoduan
