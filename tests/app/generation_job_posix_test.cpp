// Generation against what only POSIX systems offer a test: permissions that
// bind (not for root), /dev/full, and a file-size limit set on a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "generation_fixture.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
using test::GenerationTest;
using test::referenceBlocks;
using test::sevenDigitList;
using test::sevenDigitMembers;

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

}  // namespace
}  // namespace haoduan
