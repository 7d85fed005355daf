// 号段数据… → 从网上更新… as the window runs it, against servers on 127.0.0.1:
// the download in 进度条1, the question before older data, the stop from the
// menu, and one message that says what happened; a failure or a stop
// changes nothing.
#include "app/data_update_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/segment_menu.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "offline/segment_data.h"
#include "offline/segment_file.h"
#include "offline/segment_store.h"
#include "support/fake_controls.h"
#include "support/hostile_server.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

namespace hostile = test::hostile;
using test::FakeControls;

std::string dataOf(int year, int month) {
  SegmentTable t = builtInSegmentTable();
  t.year = year;
  t.month = month;
  return writePhoneDat(t);
}

bool startsWith(const Text& text, const char* utf8) {
  return gbkToUtf8(text).rfind(utf8, 0) == 0;
}

template <typename F>
bool waitFor(F done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class DataUpdateJob : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", test::pathOf(home_.path()).wstring().c_str());
#else
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
#endif
    reloadSegmentData();
  }
  void TearDown() override {
    resetSegmentData();
  }

  int monthInUse() const {
    const SegmentDataInfo info = segmentDataInfo();
    return info.year * 100 + info.month;
  }

  test::TempDir home_;
  test::HostileServer site_;
};

// What the user answers and what the server gives, and what the job says.
TEST_F(DataUpdateJob, SaysWhatHappenedAndChangesDataOnlyWhenItShould) {
  const int builtIn = monthInUse();
  struct Case {
    const char* name;
    test::Reply reply;
    bool answerYes;
    bool asked;
    const char* messageHead;
    int monthAfter;  // 0: the built-in data's
  } cases[] = {
      {"newer data", hostile::ok(dataOf(2026, 11)), false, false,
       "已更新为 2026 年 11 月的号段数据：", 202611},
      {"older data, 否", hostile::ok(dataOf(2024, 1)), false, true,
       "没有更新：在用的数据没有改变。", 0},
      {"older data, 是", hostile::ok(dataOf(2024, 1)), true, true,
       "已更新为 2024 年 1 月的号段数据：", 202401},
      {"not found", hostile::status(404, "no"), true, false, "没有更新：", 0},
      {"a web page", hostile::ok("<!DOCTYPE html><html>login</html>"), true, false, "没有更新：",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSegmentData();
    site_.on("/phone.dat", c.reply);
    FakeControls controls;
    controls.answer = c.answerYes;
    const std::atomic<bool> stop{false};
    const DataChange change = runDataUpdate(controls, site_.url("/phone.dat"), stop);
    ASSERT_EQ(controls.messages().size(), 1u);
    EXPECT_TRUE(startsWith(controls.messages()[0], c.messageHead))
        << gbkToUtf8(controls.messages()[0]);
    EXPECT_EQ(change.changed, c.monthAfter != 0);
    EXPECT_EQ(monthInUse(), c.monthAfter ? c.monthAfter : builtIn);
    EXPECT_EQ(controls.questions().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_NE(gbkToUtf8(controls.questions()[0]).find("确定要换用这份号段数据吗？"),
                std::string::npos);
    }
    // The where-it-is-kept part of the engine's summary is the dialog's.
    EXPECT_EQ(gbkToUtf8(controls.messages()[0]).find("保存在"), std::string::npos);
  }
}

// The download fills 进度条1 to its end and leaves it empty afterwards;
// 进度条2 is a generation's and stays untouched.
TEST_F(DataUpdateJob, TheDownloadShowsInTheFirstBar) {
  site_.on("/phone.dat", hostile::ok(dataOf(2026, 11)));
  FakeControls controls;
  const std::atomic<bool> stop{false};
  runDataUpdate(controls, site_.url("/phone.dat"), stop);
  int maximum = 0, highest = 0, writes = 0;
  for (const FakeControls::ProgressWrite& w : controls.progressWrites()) {
    EXPECT_EQ(w.bar, ProgressBar::outer);
    ++writes;
    if (w.kind == 'm') maximum = std::max(maximum, w.value);
    if (w.kind == 'p') highest = std::max(highest, w.value);
  }
  EXPECT_GT(maximum, 0);
  EXPECT_EQ(highest, maximum) << "the bar never reached its end";
  // One write per visible step, not one per network read of a 4 MB file.
  EXPECT_LT(writes, 300);
  EXPECT_EQ(controls.progressPosition(ProgressBar::outer), 0);
}

// 停止更新号段数据 while the server holds the body: the job ends, says so,
// and the data in use stays; a second update cannot start while one runs.
TEST_F(DataUpdateJob, StopsFromTheMenuAndRunsOneAtATime) {
  const int builtIn = monthInUse();
  site_.on("/phone.dat", hostile::stallAfterHeaders(4'000'000));
  SharedState state;
  WindowJobs jobs(state);
  auto controls = std::make_shared<FakeControls>();
  ASSERT_TRUE(jobs.startDataUpdate(controls, site_.url("/phone.dat")));
  ASSERT_TRUE(waitFor([&] { return site_.requestsTo("/phone.dat") == 1; }));
  EXPECT_TRUE(jobs.dataUpdateRunning());
  EXPECT_TRUE(jobs.anyRunning());  // the data dialog's changes wait for it
  EXPECT_FALSE(jobs.startDataUpdate(controls, site_.url("/phone.dat")));
  MenuContext context;
  context.dataUpdateRunning = jobs.dataUpdateRunning();
  bool stopOffered = false;
  for (const MenuEntry& e : segmentsMenuEntries(context)) {
    if (e.kind == MenuEntry::Kind::item && e.action == MenuAction::stopDataUpdate) {
      stopOffered = e.enabled;
    }
  }
  EXPECT_TRUE(stopOffered);

  jobs.stopDataUpdate();
  ASSERT_TRUE(controls->waitForMessages(1));
  ASSERT_TRUE(waitFor([&] { return !jobs.anyRunning(); }));
  EXPECT_FALSE(jobs.dataUpdateRunning());
  EXPECT_TRUE(startsWith(controls->messages()[0], "没有更新：已中断"))
      << gbkToUtf8(controls->messages()[0]);
  EXPECT_EQ(monthInUse(), builtIn);
  EXPECT_EQ(site_.requestsTo("/phone.dat"), 1);
}

}  // namespace
}  // namespace haoduan
