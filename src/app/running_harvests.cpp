/*
 * Keeps a mutex-guarded list of running harvests, each with a shared stop flag, and builds the
 * window's status text from that list. A job calls enter, reports each page through its Entry and
 * leaves when the Entry is destroyed. stopAll sets every listed flag, and activityText describes
 * the newest entry.
 */
#include "app/running_harvests.h"

#include <algorithm>

#include "app/form_table.h"
#include "text/encoding.h"

namespace haoduan {

void RunningHarvests::Entry::asking(const Text& city, int page, int pages, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(owner_.mutex_);
  // Entries are matched by id, and ids come from a counter that only increases, so at most one
  // listed harvest matches.
  for (Harvest& h : owner_.harvests_) {
    if (h.id != id_) continue;
    h.city = city;
    h.page = page;
    h.pages = pages;
    h.since = now;
  }
}

std::unique_ptr<RunningHarvests::Entry> RunningHarvests::enter() {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextId_++;
    harvests_.push_back({id, stop, Text(), -1, 0, Clock::now()});
  }
  return std::make_unique<Entry>(*this, id, std::move(stop));
}

void RunningHarvests::leave(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  harvests_.remove_if([id](const Harvest& h) { return h.id == id; });
}

int RunningHarvests::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(harvests_.size());
}

void RunningHarvests::stopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Harvest& h : harvests_) *h.stop = true;
}

Text RunningHarvests::activityText(Clock::time_point now) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (harvests_.empty()) return Text();
  // The last element is the harvest entered most recently, since enter appends.
  const Harvest& h = harvests_.back();
  Text out = gbk("正在获取号码段");
  if (*h.stop) {
    out = gbk("正在停止获取号码段");
  } else if (h.page >= 0) {
    out += gbk("：") + h.city;
    if (h.page == 0) {
      out += gbk("，城市页");
    } else {
      out += joinTexts(gbk("，第 "), numberToText(h.page), "/", numberToText(h.pages), gbk(" 页"));
    }
    // This counts whole seconds, truncated: a wait of 1.9 s reads as 1 second, and under one
    // second nothing is added.
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - h.since).count();
    if (waited >= 1) {
      out += joinTexts(gbk("，已等 "), numberToText(static_cast<double>(waited)), gbk(" 秒"));
    }
  }
  if (harvests_.size() > 1) {
    out += joinTexts(gbk("（另有 "), numberToText(static_cast<double>(harvests_.size() - 1)),
                     gbk(" 个在进行）"));
  }
  return out;
}

Text windowTitleWith(const Text& activity) {
  static const Text title = utf8ToGbk(kWindowTitle);
  if (activity.empty()) return title;
  return joinTexts(title, gbk(" — "), activity);
}

}  // namespace haoduan
