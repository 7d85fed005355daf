// The harvests the window is running: each one's stop flag and the page it
// is waiting for, so the user can stop them from the menu and the window can
// show, without a control of its own, that a slow page is being waited for.
//
// Any thread: a harvest job enters itself, tells each page it asks for and
// leaves; the window thread reads and stops.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "text/text.h"

namespace haoduan {

class RunningHarvests {
 public:
  using Clock = std::chrono::steady_clock;

  // One harvest's place in the list; it leaves when this goes.
  class Entry {
   public:
    Entry(RunningHarvests& owner, std::uint64_t id, std::shared_ptr<std::atomic<bool>> stop)
        : owner_(owner), id_(id), stop_(std::move(stop)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { owner_.leave(id_); }
    // The flag the harvest engine watches.
    const std::atomic<bool>* stopFlag() const { return stop_.get(); }
    bool stopped() const { return stop_->load(); }
    // The harvest asks for a page of `city` now: 0 is the city page (its
    // prefix pages not known yet), 1..pages a prefix page.
    void asking(const Text& city, int page, int pages, Clock::time_point now = Clock::now());

   private:
    RunningHarvests& owner_;
    std::uint64_t id_;
    std::shared_ptr<std::atomic<bool>> stop_;
  };

  std::unique_ptr<Entry> enter();
  int count() const;
  // Every harvest running now stops: the page in flight is dropped and no
  // other is asked for. Harvests started later are not affected.
  void stopAll();

  // What the window shows while harvests run (GBK), empty when none does:
  // "正在获取号码段：杭州，第 3/12 页，已等 5 秒" for the harvest that started
  // last, the wait said once it has lasted a second, and "（另有 N 个在进行）"
  // when more run.
  Text activityText(Clock::time_point now = Clock::now()) const;

 private:
  struct Harvest {
    std::uint64_t id;
    std::shared_ptr<std::atomic<bool>> stop;
    Text city;
    int page = -1;  // -1 before its first page
    int pages = 0;
    Clock::time_point since;
  };
  void leave(std::uint64_t id);

  mutable std::mutex mutex_;
  std::list<Harvest> harvests_;
  std::uint64_t nextId_ = 0;
};

// The window's title while `activity` (RunningHarvests::activityText) is
// not empty: the form's title, then the activity. GBK.
Text windowTitleWith(const Text& activity);

}  // namespace haoduan
