// What lets a user steer the window's jobs, the same in both windows: the
// jobs' messages one at a time, stopping a harvest, the sign of work while a
// page is waited for, the choices kept between starts and the menu's data
// and prefix dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "app/harvest_job.h"
#include "app/message_turns.h"
#include "app/region_lists.h"
#include "app/remembered_choices.h"
#include "app/running_harvests.h"
#include "app/segment_box.h"
#include "app/segment_menu.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "support/fake_controls.h"
#include "support/hostile_server.h"
#include "support/temp_dir.h"
#include "support/window_picks.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::FakeControls;

// Waits (a bounded while) until `done` holds; the tests' forced orderings
// wait on facts, never on a guess of how long something takes.
template <typename F>
bool waitFor(F done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(MessageTurns, OneAtATimeInTheOrderAsked) {
  MessageTurns turns;
  std::vector<int> shown;
  std::mutex mutex;
  auto first = std::make_unique<MessageTurns::Turn>(turns.wait());
  ASSERT_TRUE(*first);
  EXPECT_TRUE(turns.showing());
  // Two more jobs ask, in a known order: each waits behind the one before.
  std::thread second([&] {
    const MessageTurns::Turn t = turns.wait();
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back(2);
  });
  ASSERT_TRUE(waitFor([&] { return turns.waiting() == 1; }));
  std::thread third([&] {
    const MessageTurns::Turn t = turns.wait();
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back(3);
  });
  ASSERT_TRUE(waitFor([&] { return turns.waiting() == 2; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(shown.empty());  // nothing comes up while the first is up
  }
  first.reset();
  second.join();
  third.join();
  EXPECT_EQ(shown, (std::vector<int>{2, 3}));
  EXPECT_FALSE(turns.showing());
}

TEST(MessageTurns, ClosingTheWindowReleasesEveryWaiter) {
  MessageTurns turns;
  const MessageTurns::Turn held = turns.wait();
  std::atomic<bool> gotTurn{true};
  std::thread waiter([&] { gotTurn = static_cast<bool>(turns.wait()); });
  ASSERT_TRUE(waitFor([&] { return turns.waiting() == 1; }));
  turns.close();
  waiter.join();
  EXPECT_FALSE(gotTurn);
  EXPECT_FALSE(turns.wait());  // and nobody after
}

TEST(RunningHarvests, ActivityTellsThePageAndTheWait) {
  using Clock = RunningHarvests::Clock;
  const Clock::time_point t0 = Clock::now();
  RunningHarvests harvests;
  EXPECT_EQ(harvests.activityText(t0), Text());
  EXPECT_EQ(gbkToUtf8(windowTitleWith(Text())), "墨舟全国手机号生成器  本软件免费使用");
  auto a = harvests.enter();
  EXPECT_EQ(gbkToUtf8(harvests.activityText(t0)), "正在获取号码段");
  struct Case {
    int page, pages;
    int waitedMs;
    const char* said;
  } cases[] = {
      {0, 0, 0, "正在获取号码段：杭州，城市页"},
      {3, 12, 999, "正在获取号码段：杭州，第 3/12 页"},
      {3, 12, 5400, "正在获取号码段：杭州，第 3/12 页，已等 5 秒"},
      {12, 12, 62000, "正在获取号码段：杭州，第 12/12 页，已等 62 秒"},
  };
  for (const Case& c : cases) {
    a->asking(gbk("杭州"), c.page, c.pages, t0);
    EXPECT_EQ(gbkToUtf8(harvests.activityText(t0 + std::chrono::milliseconds(c.waitedMs))), c.said);
  }
  auto b = harvests.enter();
  b->asking(gbk("宁波"), 1, 4, t0);
  EXPECT_EQ(gbkToUtf8(harvests.activityText(t0)),
            "正在获取号码段：宁波，第 1/4 页（另有 1 个在进行）");
  EXPECT_EQ(gbkToUtf8(windowTitleWith(harvests.activityText(t0))),
            "墨舟全国手机号生成器  本软件免费使用 — 正在获取号码段：宁波，第 1/4 页（另有 1 "
            "个在进行）");
  harvests.stopAll();
  EXPECT_TRUE(a->stopped() && b->stopped());
  EXPECT_EQ(gbkToUtf8(harvests.activityText(t0)), "正在停止获取号码段（另有 1 个在进行）");
  // A harvest started after the stop is not stopped by it.
  auto c = harvests.enter();
  EXPECT_FALSE(c->stopped());
  EXPECT_EQ(harvests.count(), 3);
  a.reset();
  b.reset();
  c.reset();
  EXPECT_EQ(harvests.count(), 0);
  EXPECT_EQ(harvests.activityText(t0), Text());
}

// A harvest waiting on a page that never comes: the window shows which page
// it waits for, and 停止获取号码段 ends it at once, keeping what reached
// 编辑框2 and saying so.
TEST(HarvestStop, AWaitingHarvestStopsAndKeepsWhatItGot) {
  test::HostileServer site;
  test::serveHarvestThatWaits(site, 3);
  FakeControls controls;
  SharedState state;
  WindowJobs jobs(state);
  onMainWindowCreated(controls);
  test::pickProvince(controls, "浙江省");
  test::pickCity(controls, "杭州,hangzhou");
  controls.setEditText(EditBox::segments, "1880000 ");
  HarvestOptions quick;
  quick.limits.stallTimeoutMs = 120000;  // far longer than the test may take
  quick.limits.totalTimeoutMs = 120000;
  std::thread job([&] { runHarvest(controls, state, Text(site.url("/")), nullptr, quick); });
  // Held: the silent page has been asked for.
  ASSERT_TRUE(waitFor([&] { return site.requestsTo("//haoduan/139/hangzhou.htm") == 1; }));
  EXPECT_TRUE(jobs.harvestRunning());
  EXPECT_EQ(gbkToUtf8(state.harvests.activityText()).rfind("正在获取号码段：杭州，第 2/2 页", 0),
            0u);
  jobs.stopHarvests();
  ASSERT_TRUE(controls.waitForMessages(1, 30000));
  job.join();
  EXPECT_FALSE(jobs.harvestRunning());
  EXPECT_EQ(controls.editText(EditBox::segments), "1880000 1300500 1300501 1300502 ");
  ASSERT_EQ(controls.messages().size(), 1u);
  EXPECT_EQ(
      gbkToUtf8(controls.messages()[0]),
      "已停止获取号码段：完成了 0 / 1 个城市，已获取的号码段留在框中，正在获取的页面已放弃。\n"
      "可以生成：40000个号码！");
  EXPECT_EQ(controls.progressPosition(ProgressBar::inner), 0);
}

class MemoryStore : public ChoiceStore {
 public:
  std::string get(const char* key) override { return values[key]; }
  void set(const char* key, const std::string& utf8) override { values[key] = utf8; }
  std::map<std::string, std::string> values;
};

TEST(RememberedChoices, PutBackWhatStillExists) {
  test::TempDir dir;
  const std::string folder = dir.path() + "/";
  const auto isFolder = [](const std::string& f) {
    return std::filesystem::is_directory(test::pathOf(f));
  };
  struct Case {
    std::map<std::string, std::string> stored;
    const char* province;
    const char* city;
    bool folderBack;
  } cases[] = {
      {{}, "直辖市", "全部,", false},  // a first start is the form's
      {{{"province", "浙江省"}, {"city", "杭州,hangzhou"}, {"folder", folder}},
       "浙江省",
       "杭州,hangzhou",
       true},
      {{{"province", "浙江省"}, {"city", "没有这个城市,x"}}, "浙江省", "全部,", false},
      {{{"province", "火星"}, {"city", "杭州,hangzhou"}}, "直辖市", "全部,", false},
      {{{"folder", dir.path() + "/gone/"}}, "直辖市", "全部,", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.province);
    FakeControls controls;
    onMainWindowCreated(controls);
    MemoryStore store;
    store.values = c.stored;
    restoreChoices(controls, store, isFolder);
    EXPECT_EQ(gbkToUtf8(controls.selectedItemText(ComboBox::province)), c.province);
    EXPECT_EQ(gbkToUtf8(controls.selectedItemText(ComboBox::city)), c.city);
    EXPECT_EQ(gbkToUtf8(controls.editText(EditBox::path)), c.folderBack ? folder : "");
  }
  // What is kept at close: the selections and 编辑框1 as they are.
  FakeControls controls;
  onMainWindowCreated(controls);
  test::pickProvince(controls, "福建省");
  test::pickCity(controls, "厦门,xiamen");
  controls.setEditText(EditBox::path, utf8ToGbk(folder));
  MemoryStore store;
  saveChoices(controls, store);
  EXPECT_EQ(store.values,
            (std::map<std::string, std::string>{
                {"province", "福建省"}, {"city", "厦门,xiamen"}, {"folder", folder}}));
}

TEST(MenuDialogs, APrefixSlipIsSaidInTheDialogItself) {
  EXPECT_EQ(gbkToUtf8(prefixDialogLabel()), menu_text::kPrefixLabel);
  SegmentBoxEdit edit;
  const Status bad = keepPrefixes("1390000 ", gbk("13a"), &edit);
  ASSERT_FALSE(bad.ok());
  const std::string label = gbkToUtf8(prefixDialogLabel(bad));
  EXPECT_EQ(label.rfind(std::string(menu_text::kPrefixLabel) + "\n\n" + bad.reason(), 0), 0u)
      << label;
  EXPECT_NE(label.find("请改正后再点“确定”。"), std::string::npos) << label;
}

TEST(MenuDialogs, FullWidthPrefixesAreDigitsToo) {
  SegmentBoxEdit edit;
  ASSERT_TRUE(keepPrefixes("1390000 1880000 1390571 ", gbk("１３９０"), &edit).ok());
  EXPECT_EQ(edit.text, "1390000 1390571 ");
  ASSERT_TRUE(keepPrefixes("1390000 1880000 1390571 ", gbk("１８８ 139０５"), &edit).ok());
  EXPECT_EQ(edit.text, "1880000 1390571 ");
}

TEST(MenuDialogs, ResetWithTheBuiltInDataChangesNothing) {
  ASSERT_FALSE(resetDataAllowed());  // the suite runs with the built-in data
  const DataChange change = resetDataFromMenu();
  EXPECT_FALSE(change.changed);
  EXPECT_EQ(gbkToUtf8(change.message), "在用的已是内置的号段数据，没有改动。");
}

}  // namespace
}  // namespace haoduan
