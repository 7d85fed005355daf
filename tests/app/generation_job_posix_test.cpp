// Generation against what only POSIX systems offer a test: permissions (in a
// child that drops root), symbolic links, and a file-size limit set on a
// child process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "generation_fixture.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
using test::FakeControls;
using test::GenerationTest;
using test::referenceBlocks;
using test::sevenDigitList;
using test::sevenDigitMembers;

// Runs the window's job in a child process that `prepare` sets up first (a
// limit, another user), so what it changes does not reach the test runner.
// Returns "0" when the guard was down at the message, then the message; or
// "!" and the child's exit status when it could not report.
std::string runInChild(FakeControls& controls, SharedState& state,
                       const std::vector<bool>& busyAtMessage,
                       const std::function<bool()>& prepare) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "!pipe";
  const pid_t child = ::fork();
  if (child < 0) return "!fork";
  if (child == 0) {
    ::close(pipeFds[0]);
    ::alarm(60);
    if (!prepare()) ::_exit(3);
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
  if (::waitpid(child, &status, 0) != child) return "!wait";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "!" + std::to_string(status);
  return report;
}

// A folder the user may not write to. Root may write anywhere, so the job
// runs in a child that becomes the unprivileged user nobody first.
TEST_F(GenerationTest, NoPermissionFails) {
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  controls.setEditText(EditBox::segments, "1380571");
  const std::string report = runInChild(controls, state, busyAtMessage, [] {
    if (::geteuid() != 0) return true;
    constexpr uid_t kNobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
  });
  fs::permissions(dir.path(), fs::perms::owner_all);
  ASSERT_FALSE(report.empty());
  ASSERT_NE(report[0], '!') << report;
  EXPECT_EQ(report[0], '0') << "guard still set when the message came";
  expectFailure(Text(report.substr(1)), "没有写入权限", 0, 1);
  EXPECT_FALSE(fs::exists(outPath()));
}

// The file name the window makes up never leads through a symbolic link:
// someone else's link there would turn the run into an append to any file.
TEST_F(GenerationTest, LinkAtTheFileNameIsRefused) {
  const std::string victim = dir.path() + "/victim.txt";
  struct Case {
    const char* name;
    bool victimExists;
  } cases[] = {{"to a file", true}, {"pointing nowhere", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(outPath());
    fs::remove(victim);
    if (c.victimExists) test::writeFile(victim, "keep\n");
    fs::create_symlink(victim, outPath());
    expectFailure(run("1380571"), "符号链接", 0, 1);
    EXPECT_EQ(fs::exists(victim), c.victimExists);
    if (c.victimExists) {
      EXPECT_EQ(test::readFile(victim), "keep\n");
    }
    EXPECT_TRUE(fs::is_symlink(outPath()));
  }
}

// A file-size limit stops the writes inside the third block. The job runs in
// a child process so the limit does not reach the test runner.
TEST_F(GenerationTest, SizeLimitInsideABlockKeepsWholeBlocksOnly) {
  test::writeFile(outPath(), "old\r\n");
  controls.setEditText(EditBox::segments, Text(sevenDigitList(5)));
  const std::string report = runInChild(controls, state, busyAtMessage, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{5 + 2 * 130000 + 1000, 5 + 2 * 130000 + 1000};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  ASSERT_FALSE(report.empty());
  ASSERT_NE(report[0], '!') << report;
  EXPECT_EQ(report[0], '0') << "guard still set when the message came";
  expectFailure(Text(report.substr(1)), "文件超出了允许的最大大小", 2, 5);
  EXPECT_NE(gbkToUtf8(report.substr(1)).find("已从文件中删去"), std::string::npos);
  std::string content = test::readFile(outPath());
  EXPECT_EQ(content.size(), 5 + 2 * 130000u);
  EXPECT_TRUE(content == "old\r\n" + referenceBlocks(sevenDigitMembers(2)));
}

}  // namespace
}  // namespace haoduan
