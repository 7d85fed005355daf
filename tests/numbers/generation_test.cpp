#include "numbers/generation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "data/embedded.h"
#include "support/fake_controls.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
using test::FakeControls;

using test::referenceBlock;
using test::referenceBlocks;

std::string sevenDigitList(int n, int first = 1300000) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(first + i) + " ";
  return text;
}

std::vector<std::string> sevenDigitMembers(int n, int first = 1300000) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::to_string(first + i));
  return v;
}

// Records whether the guard was down when each message was shown.
class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controls.setEditText(EditBox::path, utf8ToGbk(dir.path() + "/"));
    controls.comboInsert(ComboBox::province, 0, gbk("直辖市"));
    controls.comboInsert(ComboBox::province, 1, gbk("浙江省"));
    controls.setComboSelection(ComboBox::province, 1);
    controls.comboInsert(ComboBox::city, 0, gbk("全部,"));
    controls.comboInsert(ComboBox::city, 1, gbk("杭州,hangzhou"));
    controls.setComboSelection(ComboBox::city, 1);
    controls.onShowMessage = [this](const Text&) { busyAtMessage.push_back(state.generationBusy); };
  }

  // One run as the window starts it: guard set, job, one message.
  Text run(const std::string& segments) {
    controls.setEditText(EditBox::segments, segments);
    EXPECT_TRUE(state.tryBeginGeneration());
    size_t before = controls.messages().size();
    runGeneration(controls, state);
    EXPECT_FALSE(state.generationBusy);
    auto messages = controls.messages();
    EXPECT_EQ(messages.size(), before + 1);
    return messages.empty() ? Text() : messages.back();
  }

  std::string outPath() const { return dir.path() + "/浙江省_杭州.txt"; }

  static Text done() { return gbk("写出完毕！"); }

  void expectFailure(const Text& message, const std::string& reasonUtf8, int written, int total) {
    std::string m = gbkToUtf8(message);
    EXPECT_NE(message, done());
    EXPECT_EQ(m.rfind("写出失败", 0), 0u) << m;
    EXPECT_NE(m.find(outPath()), std::string::npos) << m;
    EXPECT_NE(m.find(reasonUtf8), std::string::npos) << m;
    EXPECT_NE(m.find("已完整写出 " + std::to_string(written) + " / " + std::to_string(total)),
              std::string::npos)
        << m;
    for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
  }

  test::TempDir dir;
  FakeControls controls;
  SharedState state;
  std::vector<bool> busyAtMessage;
};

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
    fs::remove(outPath());
    EXPECT_EQ(run(c.box), done());
    EXPECT_EQ(*state.segmentList.take(), c.members);
    ASSERT_TRUE(fs::exists(outPath()));  // created even for an empty list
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
    sizesAtStep.push_back(fs::file_size(watched, ec));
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
  EXPECT_TRUE(fs::exists(dir.path() + "/_.txt"));  // neither combo box has a selection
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
    EXPECT_EQ(fs::file_size(fs::u8path(dir.path() + "/" + c.name)), 130000u);
  }
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 4u);
}

TEST_F(GenerationTest, EmptyFolderMeansTheProgramFolder) {
  const Text province = "haoduan-generation-test-" + std::to_string(::getpid());
  controls.comboInsert(ComboBox::province, 2, province);
  controls.setComboSelection(ComboBox::province, 2);
  controls.setEditText(EditBox::path, "");
  const Text folder = getRunDirectory() + "/";
  if (::access(gbkToUtf8(folder).c_str(), W_OK) != 0) GTEST_SKIP() << "program folder read-only";
  const std::string file = gbkToUtf8(folder + province) + "_杭州.txt";
  fs::remove(file);
  Text message = run("1380571");
  bool landed = fs::exists(file);
  std::string content = test::readFile(file);
  fs::remove(file);
  EXPECT_EQ(message, done());
  EXPECT_EQ(controls.editText(EditBox::path), folder);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(content == referenceBlock("1380571"));
}

TEST_F(GenerationTest, MissingFolderFails) {
  controls.setEditText(EditBox::path, utf8ToGbk(dir.path() + "/no such folder/"));
  Text message = run("1380571 1380572 1380573");
  std::string m = gbkToUtf8(message);
  EXPECT_EQ(m.rfind("写出失败", 0), 0u) << m;
  EXPECT_NE(m.find(dir.path() + "/no such folder/浙江省_杭州.txt"), std::string::npos) << m;
  EXPECT_NE(m.find("文件夹不存在"), std::string::npos) << m;
  EXPECT_NE(m.find("已完整写出 0 / 3"), std::string::npos) << m;
  EXPECT_FALSE(fs::exists(dir.path() + "/no such folder"));
  for (bool busy : busyAtMessage) EXPECT_FALSE(busy);
}

TEST_F(GenerationTest, FolderOfTheSameNameFails) {
  fs::create_directory(outPath());
  expectFailure(run("1380571 1380572"), "已有同名的文件夹", 0, 2);
  expectFailure(run(""), "已有同名的文件夹", 0, 0);  // even with nothing to write
  EXPECT_TRUE(fs::is_directory(outPath()));
}

TEST_F(GenerationTest, NoPermissionFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  expectFailure(run("1380571"), "没有写入权限", 0, 1);
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(outPath()));
}

TEST_F(GenerationTest, DiskFullFails) {
  std::error_code ec;
  fs::create_symlink("/dev/full", outPath(), ec);
  if (ec || ::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  expectFailure(run("1380571 1380572"), "磁盘已满", 0, 2);
}

// A file-size limit stops the writes inside the third block. The job runs in
// a child process so the limit does not reach the test runner.
TEST_F(GenerationTest, SizeLimitInsideABlockKeepsWholeBlocksOnly) {
  test::writeFile(outPath(), "old\r\n");
  controls.setEditText(EditBox::segments, sevenDigitList(5));
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    ::alarm(60);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{5 + 2 * 130000 + 1000, 5 + 2 * 130000 + 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    state.generationBusy = true;
    runGeneration(controls, state);
    auto messages = controls.messages();
    std::string report = busyAtMessage.size() == 1 && !busyAtMessage[0] ? "0" : "1";
    if (messages.size() == 1) report += messages[0];
    ssize_t w = ::write(pipeFds[1], report.data(), report.size());
    ::_exit(w == static_cast<ssize_t>(report.size()) ? 0 : 4);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t r; (r = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, r);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], '0') << "guard still set when the message came";
  expectFailure(report.substr(1), "文件超出了允许的最大大小", 2, 5);
  EXPECT_NE(gbkToUtf8(report.substr(1)).find("已从文件中删去"), std::string::npos);
  std::string content = test::readFile(outPath());
  EXPECT_EQ(content.size(), 5 + 2 * 130000u);
  EXPECT_TRUE(content == "old\r\n" + referenceBlocks(sevenDigitMembers(2)));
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

}  // namespace
}  // namespace haoduan
