#include "app/generation_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/window_jobs.h"
#include "data/embedded.h"
#include "generation_fixture.h"
#include "support/fake_controls.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
using test::FakeControls;
using test::firstLine;
using test::GenerationTest;
using test::referenceBlock;
using test::referenceBlocks;
using test::sevenDigitList;
using test::sevenDigitMembers;

TEST_F(GenerationTest, ExactBytesForSmallLists) {
  // Any white space separates; only seven-digit mobile segments are written.
  const std::string wide = gbk("\u3000").bytes();
  struct Case {
    std::string box;
    TextList members;
  } cases[] = {
      {"1380571 ", {"1380571"}},
      {"1380571  139", {"1380571"}},  // a short token is left out
      {" 1380571", {"1380571"}},
      {"", {}},
      {"1380571\r\n1380572\n1380573\t1380574" + wide + "1380575\r",
       {"1380571", "1380572", "1380573", "1380574", "1380575"}},  // a pasted column
      {"1380571 12 1380572 " + std::string(120, '9') + " 13805711534185 1200000 abc 1380573",
       {"1380571", "1380572", "1380573"}},
      {gbk("号段 1380571").bytes(), {"1380571"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.substr(0, 40));
    fs::remove(test::pathOf(outPath()));
    EXPECT_EQ(firstLine(run(c.box)), done());
    ASSERT_TRUE(fs::exists(test::pathOf(outPath())));  // created even for an empty list
    std::string got = test::readFile(outPath());
    EXPECT_EQ(got.size(), referenceBlocks(c.members).size());
    EXPECT_TRUE(got == referenceBlocks(c.members));
  }
  for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
}

// The message says what reached the file, and what did not.
TEST_F(GenerationTest, MessageSaysWhatWasWritten) {
  const std::string file = dir.path() + "/浙江省_杭州.txt";
  struct Case {
    std::string box;
    bool fileThere;
    std::string message;
  } cases[] = {
      {"1380571 1380572 ", false, "写出完毕！\n已写出 2 个号码段（20000 个号码）：" + file},
      {"1380571", true,
       "写出完毕！\n已写出 1 个号码段（10000 个号码）：" + file + "（追加在原有内容之后）"},
      {"1380571 1380572 1380571 1380571 ", false,
       "写出完毕！\n已写出 4 个号码段（40000 个号码）：" + file +
           "\n其中 2 个号码段重复（已重复写出），可用右键菜单的“去掉重复的号码段”去掉。"},
      {"", false, "写出完毕！\n没有写出号码段：号码段框是空的。"},
      {" \r\n ", false, "写出完毕！\n没有写出号码段：号码段框是空的。"},
      {"abc 12345", false,
       "写出完毕！\n没有写出号码段：框中没有 7 位的手机号码段。\n另有 2 项不是 7 "
       "位的手机号码段（13x "
       "到 19x），没有写出，第一项是“abc”。"},
      {"1380571 " + std::string(100, '9'), false,
       "写出完毕！\n已写出 1 个号码段（10000 个号码）：" + file +
           "\n另有 1 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“" +
           std::string(40, '9') + "…（共 100 字节）”。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.substr(0, 40));
    fs::remove(test::pathOf(outPath()));
    if (c.fileThere) test::writeFile(outPath(), "old line\r\n");
    EXPECT_EQ(gbkToUtf8(run(c.box)), c.message);
    // Nothing to write: the file is created empty, never cut.
    EXPECT_TRUE(fs::exists(test::pathOf(outPath())));
  }
}

TEST_F(GenerationTest, AppendsAfterExistingContentEveryRun) {
  test::writeFile(outPath(), "old line\r\n");
  EXPECT_EQ(firstLine(run("1380571 1380572 ")), done());
  EXPECT_EQ(firstLine(run("1380571 1380572 ")), done());
  EXPECT_EQ(firstLine(run("")), done());  // leaves the file as it was
  std::string two = referenceBlocks({"1380571", "1380572"});
  EXPECT_TRUE(test::readFile(outPath()) == "old line\r\n" + two + two);
}

// Watches the bar: what the file holds whenever the job touches it.
class WatchingControls : public FakeControls {
 public:
  std::string watched;
  std::vector<uintmax_t> sizesAtStep;
  int touches = 0;
  std::function<void()> onStep;
  std::function<void(EditBox)> onRead;  // after a box is read
  Text editText(EditBox box) override {
    Text text = FakeControls::editText(box);
    if (onRead) onRead(box);
    return text;
  }
  void setProgressPosition(ProgressBar bar, int value) override {
    std::error_code ec;
    sizesAtStep.push_back(fs::file_size(test::pathOf(watched), ec));
    FakeControls::setProgressPosition(bar, value);
    if (onStep) onStep();
  }
  int progressPosition(ProgressBar bar) override {
    ++touches;
    return FakeControls::progressPosition(bar);
  }
};

TEST(GenerationProgress, OneStepPerHundredAfterTheBlocksAreWritten) {
  struct Case {
    int members;
    int startPosition;
    int maximum;
    std::vector<int> positions;
  } cases[] = {
      {0, 0, 0, {}},
      {99, 0, 0, {}},
      {100, 0, 1, {1}},
      {250, 3, 2, {4, 5}},  // counts on from where the bar stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    test::TempDir dir;
    WatchingControls controls;
    SharedState state;
    controls.setEditText(EditBox::path, Text(dir.path() + "/"));
    controls.comboInsert(ComboBox::province, 0, "p");
    controls.setComboSelection(ComboBox::province, 0);
    controls.watched = dir.path() + "/p_.txt";
    controls.setProgressPosition(ProgressBar::outer, c.startPosition);
    controls.sizesAtStep.clear();
    controls.setEditText(EditBox::segments, Text(sevenDigitList(c.members)));
    state.generationBusy = true;
    runGeneration(controls, state);

    std::vector<int> maxima, positions;
    for (const auto& w : controls.progressWrites()) {
      ASSERT_EQ(w.bar, ProgressBar::outer);
      (w.kind == 'm' ? maxima : positions).push_back(w.value);
    }
    positions.erase(positions.begin());  // the set-up write
    EXPECT_EQ(maxima, std::vector<int>{c.maximum});
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(controls.touches, static_cast<int>(c.positions.size()));
    for (size_t k = 0; k < controls.sizesAtStep.size(); ++k) {
      EXPECT_EQ(controls.sizesAtStep[k], (k + 1) * 100 * 130000u);
    }
    EXPECT_EQ(test::readFile(controls.watched).size(), c.members * 130000u);
    ASSERT_EQ(controls.messages().size(), 1u);
    EXPECT_EQ(firstLine(controls.messages()[0]), gbk("写出完毕！"));
  }
}

TEST(GenerationProgress, SecondRunCountsOnAndIsLimited) {
  test::TempDir dir;
  FakeControls controls;
  SharedState state;
  controls.setEditText(EditBox::path, Text(dir.path() + "/"));
  controls.setProgressPosition(ProgressBar::outer, kProgressLimit);
  controls.setEditText(EditBox::segments, Text(sevenDigitList(100)));
  state.generationBusy = true;
  runGeneration(controls, state);
  EXPECT_EQ(controls.progressPosition(ProgressBar::outer), kProgressLimit);
  EXPECT_EQ(controls.progressMaximum(ProgressBar::outer), 1);
  EXPECT_TRUE(
      fs::exists(test::pathOf(dir.path() + "/_.txt")));  // neither combo box has a selection
}

TEST_F(GenerationTest, SelectionsAtRunTimeNameTheFile) {
  struct Case {
    int province, city;
    std::string name;
  } cases[] = {
      {1, 1, "浙江省_杭州.txt"},
      {1, 0, "浙江省_全部.txt"},
      {1, -1, "浙江省_.txt"},
      {0, 0, "直辖市_全部.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controls.setComboSelection(ComboBox::province, c.province);
    controls.setComboSelection(ComboBox::city, c.city);
    EXPECT_EQ(firstLine(run("1380571")), done());
    // The name on disk is UTF-8, so a file manager shows the Chinese characters.
    EXPECT_EQ(fs::file_size(test::pathOf(dir.path() + "/" + c.name)), 130000u);
  }
  size_t files = 0;
  for (auto& e : fs::directory_iterator(test::pathOf(dir.path())))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u);
}

TEST_F(GenerationTest, EmptyFolderMeansTheProgramFolder) {
  const Text province("haoduan-generation-test-" + std::to_string(::getpid()));
  controls.comboInsert(ComboBox::province, 2, province);
  controls.setComboSelection(ComboBox::province, 2);
  controls.setEditText(EditBox::path, "");
  const Text folder = getRunDirectory() + pathSeparator();
  if (::access(gbkToUtf8(folder).c_str(), W_OK) != 0) GTEST_SKIP() << "program folder read-only";
  const std::string file = gbkToUtf8(folder + province) + "_杭州.txt";
  fs::remove(test::pathOf(file));
  Text message = run("1380571");
  bool landed = fs::exists(test::pathOf(file));
  std::string content = test::readFile(file);
  fs::remove(test::pathOf(file));
  EXPECT_EQ(firstLine(message), done());
  EXPECT_EQ(controls.editText(EditBox::path), folder);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(content == referenceBlock("1380571"));
}

// An installed program's own folder is not writable: the window hands the job
// another default, shown in 编辑框1 as the program's folder would be.
TEST_F(GenerationTest, EmptyFolderMeansTheDefaultTheWindowChose) {
  state.defaultFolder = utf8ToGbk(dir.path());
  controls.setEditText(EditBox::path, "");
  EXPECT_EQ(firstLine(run("1380571")), done());
  EXPECT_EQ(controls.editText(EditBox::path), utf8ToGbk(dir.path()) + pathSeparator());
  EXPECT_TRUE(test::readFile(dir.path() + "/浙江省_杭州.txt") == referenceBlock("1380571"));
}

TEST_F(GenerationTest, MissingFolderFails) {
  controls.setEditText(EditBox::path, utf8ToGbk(dir.path() + "/no such folder/"));
  Text message = run("1380571 1380572 1380573");
  std::string m = gbkToUtf8(message);
  EXPECT_EQ(m.rfind("写出失败", 0), 0u) << m;
  EXPECT_NE(m.find(dir.path() + "/no such folder/浙江省_杭州.txt"), std::string::npos) << m;
  EXPECT_NE(m.find("文件夹不存在"), std::string::npos) << m;
  EXPECT_NE(m.find("已完整写出 0 / 3"), std::string::npos) << m;
  EXPECT_FALSE(fs::exists(test::pathOf(dir.path() + "/no such folder")));
  for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
}

TEST_F(GenerationTest, FolderOfTheSameNameFails) {
  fs::create_directory(test::pathOf(outPath()));
  expectFailure(run("1380571 1380572"), "已有同名的文件夹", 0, 2);
  expectFailure(run(""), "已有同名的文件夹", 0, 0);  // even with nothing to write
  EXPECT_TRUE(fs::is_directory(test::pathOf(outPath())));
}

// A run over WatchingControls: `members` segments in 编辑框2, a temporary
// folder, no selection (so the file is "_.txt"), the job started by the test.
class GenerationConcurrency : public ::testing::Test {
 protected:
  void prepare(int members) {
    controls.setEditText(EditBox::path, Text(dir.path() + "/"));
    controls.watched = dir.path() + "/_.txt";
    controls.setEditText(EditBox::segments, Text(sevenDigitList(members)));
  }

  test::TempDir dir;
  WatchingControls controls;
  SharedState state;
};

// A harvest ends, or the user edits the box, after the job read 编辑框2 and
// while it reads the other controls or writes: the job writes the segments
// it read, and only those.
TEST_F(GenerationConcurrency, WritesTheSegmentsItReadWhateverTheBoxBecomes) {
  prepare(300);
  bool changed = false;
  controls.onRead = [&](EditBox box) {
    // The path is read right after the box: a harvest's append lands here.
    if (box == EditBox::path && !changed) {
      changed = true;
      controls.appendSegments("1390000 1390001 ");
    }
  };
  controls.onStep = [&] { controls.setEditText(EditBox::segments, "1880000 "); };
  state.generationBusy = true;
  runGeneration(controls, state);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(test::readFile(controls.watched) == referenceBlocks(sevenDigitMembers(300)));
}

// As the window runs it: the job on its own thread, another thread rewriting
// 编辑框2 for as long as the job writes.
TEST_F(GenerationConcurrency, JobThreadWithRacingReplacer) {
  prepare(250);
  std::atomic<bool> writing{false};
  controls.onStep = [&] { writing = true; };
  ASSERT_TRUE(state.tryBeginGeneration());
  std::thread job([&] { runGeneration(controls, state); });
  std::thread replacer([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    while (state.generationBusy && std::chrono::steady_clock::now() < deadline) {
      controls.setEditText(EditBox::segments, "1390000 ");
    }
  });
  ASSERT_TRUE(controls.waitForMessages(1, 60000));
  job.join();
  replacer.join();
  EXPECT_FALSE(state.generationBusy);
  ASSERT_EQ(controls.messages().size(), 1u);
  EXPECT_EQ(firstLine(controls.messages()[0]), gbk("写出完毕！"));
  EXPECT_TRUE(test::readFile(controls.watched) == referenceBlocks(sevenDigitMembers(250)));
}

// The program ending while a job writes: the job stops at the next block
// boundary, so the file holds whole blocks only. The stop comes while the
// job is held at its first progress step (100 blocks in the file).
TEST_F(GenerationConcurrency, StopForExitLeavesWholeBlocks) {
  prepare(300);
  std::atomic<bool> held{false};
  controls.onStep = [&] {
    held = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!state.stopWriting && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  };
  ASSERT_TRUE(state.tryBeginGeneration());
  std::thread job([&] { runGeneration(controls, state); });
  while (!held) std::this_thread::yield();
  EXPECT_TRUE(state.stopGenerationForExit(std::chrono::seconds(30)));
  job.join();
  const uintmax_t size = fs::file_size(test::pathOf(controls.watched));
  EXPECT_EQ(size % 130000u, 0u) << size;
  EXPECT_GE(size, 100 * 130000u);
  EXPECT_LT(size, 300 * 130000u);
}

// The job's thread has returned (its message came a moment before).
bool waitUntilNoJob(const WindowJobs& jobs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (jobs.anyRunning()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// 停止生成 from the menu while the job is held at its first progress step:
// the file keeps exactly the whole blocks written, and the message says how
// far it got and where. The next run is not stopped by it.
TEST_F(GenerationConcurrency, StopFromTheMenuEndsAtAWholeBlockAndSaysHowFar) {
  prepare(300);
  WindowJobs jobs(state);
  std::atomic<bool> stopAsked{false};
  controls.onStep = [&] {
    if (stopAsked.exchange(true)) return;
    EXPECT_TRUE(jobs.generationRunning());
    jobs.stopGeneration();
  };
  std::shared_ptr<Controls> shared(std::shared_ptr<Controls>(), &controls);
  ASSERT_TRUE(jobs.startGeneration(shared));
  ASSERT_TRUE(controls.waitForMessages(1, 60000));
  ASSERT_TRUE(waitUntilNoJob(jobs));
  EXPECT_TRUE(test::readFile(controls.watched) == referenceBlocks(sevenDigitMembers(100)));
  EXPECT_EQ(gbkToUtf8(controls.messages()[0]),
            "已停止写出：已完整写出 100 / 300 个号码段，没有写到一半的号码段。\n文件：" +
                dir.path() + "/_.txt");
  // A stop belongs to the run it was asked of.
  controls.onStep = nullptr;
  ASSERT_TRUE(jobs.startGeneration(shared));
  ASSERT_TRUE(controls.waitForMessages(2, 60000));
  ASSERT_TRUE(waitUntilNoJob(jobs));
  EXPECT_EQ(firstLine(controls.messages()[1]), gbk("写出完毕！"));
}

// A file larger than the disk's free space is asked about first, 否 by
// default: nothing is written unless the user says 是.
TEST(GenerationDiskSpace, AFileThatWouldNotFitIsAskedAboutFirst) {
  struct Case {
    long long freeBytes;
    bool answer;
    bool asked;
    bool written;
  } cases[] = {
      {-1, false, false, true},              // unknown: nothing to ask
      {300LL * 130000, false, false, true},  // exactly enough
      {30'000'000, false, true, false},
      {30'000'000, true, true, true},
      {2'500'000'000LL, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    test::TempDir dir;
    FakeControls controls;
    SharedState state;
    state.freeSpace = [&](const std::string& folder) {
      EXPECT_EQ(folder, dir.path() + "/");
      return c.freeBytes;
    };
    controls.answer = c.answer;
    controls.setEditText(EditBox::path, Text(dir.path() + "/"));
    controls.setEditText(EditBox::segments, Text(sevenDigitList(300)));
    state.generationBusy = true;
    const GenerationReport report = runGeneration(controls, state);
    EXPECT_FALSE(state.generationBusy);
    ASSERT_EQ(controls.questions().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(gbkToUtf8(controls.questions()[0]), "磁盘剩余 30 MB，写出约需 39 MB。仍然写出吗？");
    }
    EXPECT_EQ(report.written, c.written ? 300 : 0);
    ASSERT_EQ(controls.messages().size(), 1u);
    if (!c.written) {
      EXPECT_EQ(gbkToUtf8(controls.messages()[0]),
                "没有写出：磁盘剩余 30 MB，写出约需 39 MB。\n文件：" + dir.path() + "/_.txt");
      EXPECT_FALSE(fs::exists(test::pathOf(dir.path() + "/_.txt")));
    }
  }
}

}  // namespace
}  // namespace haoduan
