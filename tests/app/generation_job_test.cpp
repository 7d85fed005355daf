#include "app/generation_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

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
using test::GenerationTest;
using test::referenceBlock;
using test::referenceBlocks;
using test::sevenDigitList;
using test::sevenDigitMembers;

TEST_F(GenerationTest, ExactBytesForSmallLists) {
  struct Case {
    std::string box;
    std::vector<std::string> members;
  } cases[] = {
      {"1380571 ", {"1380571"}},
      {"1380571  139", {"1380571", "", "139"}},  // an empty member and a short one
      {" 1380571", {"", "1380571"}},
      {"", {}},
      {"1380571 12 1380572 " + std::string(120, '9') + " 1380573", {}},  // lengths mixed
      {gbk("号段 1380571"), {gbk("号段"), "1380571"}},
  };
  cases[4].members = {"1380571", "12", "1380572", std::string(120, '9'), "1380573"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.substr(0, 40));
    fs::remove(test::pathOf(outPath()));
    EXPECT_EQ(run(c.box), done());
    EXPECT_EQ(*state.segmentList.take(), c.members);
    ASSERT_TRUE(fs::exists(test::pathOf(outPath())));  // created even for an empty list
    std::string got = test::readFile(outPath());
    EXPECT_EQ(got.size(), referenceBlocks(c.members).size());
    EXPECT_TRUE(got == referenceBlocks(c.members));
  }
  for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
}

TEST_F(GenerationTest, AppendsAfterExistingContentEveryRun) {
  test::writeFile(outPath(), "old line\r\n");
  EXPECT_EQ(run("1380571 1380572 "), done());
  EXPECT_EQ(run("1380571 1380572 "), done());
  EXPECT_EQ(run(""), done());  // leaves the file as it was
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
    controls.setEditText(EditBox::path, dir.path() + "/");
    controls.comboInsert(ComboBox::province, 0, "p");
    controls.setComboSelection(ComboBox::province, 0);
    controls.watched = dir.path() + "/p_.txt";
    controls.setProgressPosition(ProgressBar::outer, c.startPosition);
    controls.sizesAtStep.clear();
    controls.setEditText(EditBox::segments, sevenDigitList(c.members));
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
    EXPECT_EQ(controls.messages(), std::vector<Text>{gbk("写出完毕！")});
  }
}

TEST(GenerationProgress, SecondRunCountsOnAndIsLimited) {
  test::TempDir dir;
  FakeControls controls;
  SharedState state;
  controls.setEditText(EditBox::path, dir.path() + "/");
  controls.setProgressPosition(ProgressBar::outer, kProgressLimit);
  controls.setEditText(EditBox::segments, sevenDigitList(100));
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
    EXPECT_EQ(run("1380571"), done());
    // The name on disk is UTF-8, so a file manager shows the Chinese characters.
    EXPECT_EQ(fs::file_size(test::pathOf(dir.path() + "/" + c.name)), 130000u);
  }
  size_t files = 0;
  for (auto& e : fs::directory_iterator(test::pathOf(dir.path())))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u);
}

TEST_F(GenerationTest, EmptyFolderMeansTheProgramFolder) {
  const Text province = "haoduan-generation-test-" + std::to_string(::getpid());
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
  EXPECT_EQ(message, done());
  EXPECT_EQ(controls.editText(EditBox::path), folder);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(content == referenceBlock("1380571"));
}

// An installed program's own folder is not writable: the window hands the job
// another default, shown in 编辑框1 as the program's folder would be.
TEST_F(GenerationTest, EmptyFolderMeansTheDefaultTheWindowChose) {
  state.defaultFolder = utf8ToGbk(dir.path());
  controls.setEditText(EditBox::path, "");
  EXPECT_EQ(run("1380571"), done());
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

// The list is swapped under the job while it writes: the job keeps the list it took.
TEST(GenerationConcurrency, ReplacedListDoesNotChangeThisRun) {
  test::TempDir dir;
  WatchingControls controls;
  SharedState state;
  controls.setEditText(EditBox::path, dir.path() + "/");
  controls.watched = dir.path() + "/_.txt";
  controls.setEditText(EditBox::segments, sevenDigitList(300));
  controls.onStep = [&] { state.segmentList.replace({"999", "888"}); };
  state.generationBusy = true;
  runGeneration(controls, state);
  EXPECT_EQ(*state.segmentList.take(), (SegmentList{"999", "888"}));
  EXPECT_TRUE(test::readFile(controls.watched) == referenceBlocks(sevenDigitMembers(300)));
}

// As the window runs it: the job on its own thread, another thread swapping the
// list for as long as the job writes.
TEST(GenerationConcurrency, JobThreadWithRacingReplacer) {
  test::TempDir dir;
  WatchingControls controls;
  SharedState state;
  controls.setEditText(EditBox::path, dir.path() + "/");
  controls.watched = dir.path() + "/_.txt";
  controls.setEditText(EditBox::segments, sevenDigitList(250));
  std::atomic<bool> writing{false};
  controls.onStep = [&] { writing = true; };
  ASSERT_TRUE(state.tryBeginGeneration());
  std::thread job([&] { runGeneration(controls, state); });
  std::thread replacer([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    while (state.generationBusy && std::chrono::steady_clock::now() < deadline) {
      state.segmentList.replace({"1"});
    }
  });
  ASSERT_TRUE(controls.waitForMessages(1, 60000));
  job.join();
  replacer.join();
  EXPECT_FALSE(state.generationBusy);
  EXPECT_EQ(controls.messages(), std::vector<Text>{gbk("写出完毕！")});
  EXPECT_TRUE(test::readFile(controls.watched) == referenceBlocks(sevenDigitMembers(250)));
}

// The program ending while a job writes: the job stops at the next block
// boundary and cuts off the block it had half written, so the file holds
// whole blocks only. Members this long are streamed, several writes a block.
TEST(GenerationConcurrency, StopForExitLeavesWholeBlocks) {
  test::TempDir dir;
  FakeControls controls;
  SharedState state;
  controls.setEditText(EditBox::path, dir.path() + "/");
  std::string members;
  for (int i = 0; i < 100; ++i)
    members += std::string(290, '1') + std::to_string(1000000000 + i) + " ";
  controls.setEditText(EditBox::segments, members);
  const size_t blockBytes = (300 + 6) * 10000;
  const std::string file = dir.path() + "/_.txt";
  ASSERT_TRUE(state.tryBeginGeneration());
  std::thread job([&] { runGeneration(controls, state); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto written = [&] {
    std::error_code ec;
    const uintmax_t n = fs::file_size(test::pathOf(file), ec);
    return ec ? uintmax_t{0} : n;
  };
  while (written() < 5 * blockBytes / 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(state.stopGenerationForExit(std::chrono::seconds(30)));
  job.join();
  const uintmax_t size = fs::file_size(test::pathOf(file));
  EXPECT_EQ(size % blockBytes, 0u) << size;
  EXPECT_LT(size, 100 * blockBytes);
  EXPECT_GE(size, 2 * blockBytes);
}

}  // namespace
}  // namespace haoduan
