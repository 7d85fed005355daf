// The window under a real window manager, which puts its frame around the
// window only after the window is shown: a private Xvfb display with openbox
// runs this binary again (--wm-centre-child), which reports where the
// window and its frame ended up. Skipped where Xvfb or openbox is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QRect>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/main_window.h"
#include "support/temp_dir.h"
#include "window_support.h"

namespace haoduan {
namespace {

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// A child process, ended (SIGTERM, then reaped) when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), actions, nullptr, args.data(), envp.data()) != 0) {
      pid_ = -1;
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The environment of this process with some variables replaced.
std::vector<std::string> environmentWith(const std::vector<std::string>& replaced) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool keep = true;
    for (const std::string& r : replaced) {
      if (r.substr(0, r.find('=')) == name) keep = false;
    }
    if (keep) env.push_back(entry);
  }
  env.insert(env.end(), replaced.begin(), replaced.end());
  return env;
}

// A private Xvfb display with openbox, which starts this binary with
// childArgs once it manages the screen. Ended with the object.
class OpenboxSession {
 public:
  // Skips the test (empty reason: started) when Xvfb or openbox is missing.
  std::string start(const std::string& childArgs) {
    const std::string xvfb = findProgram("Xvfb");
    const std::string openbox = findProgram("openbox");
    if (xvfb.empty() || openbox.empty()) return "needs Xvfb and openbox";

    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    server_ = std::make_unique<Child>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp"},
        environmentWith({}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    char buffer[32];
    while (server_->started() && display.find('\n') == std::string::npos &&
           poll(&p, 1, 10000) == 1) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      display.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) return "Xvfb did not start";
    display = ":" + display.substr(0, display.find('\n'));

    // openbox starts it from a folder of its own choosing: name this binary in full.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "no /proc/self/exe";
    const std::string binary(self, static_cast<size_t>(length));
    manager_ = std::make_unique<Child>(
        std::vector<std::string>{openbox, "--startup", "'" + binary + "' " + childArgs},
        environmentWith({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + home.path(),
                         "XDG_CONFIG_HOME=" + home.path(), "XDG_CACHE_HOME=" + home.path()}));
    return manager_->started() ? std::string() : "openbox did not start";
  }

  test::TempDir home;

 private:
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> manager_;
};

// Waits for a file the child writes; its content (empty after 30 s).
std::string waitForFile(const std::string& path, int limitMs = 30000) {
  std::string text;
  for (int waited = 0; waited < limitMs && text.empty(); waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    text = test::readFile(path);
  }
  return text;
}

TEST(WindowUnderAWindowManager, FrameIsCentredOnTheScreenToThePixel) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the X libraries are not built for the thread sanitizer";
#endif
  OpenboxSession session;
  const std::string report = session.home.path() + "/report";
  const std::string why = session.start("--wm-centre-child '" + report + "'");
  if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
  ASSERT_EQ(why, "");
  const std::string text = waitForFile(report);
  ASSERT_FALSE(text.empty()) << "the window program reported nothing";

  // "screen x y w h", "frame x y w h", "client x y w h"
  const QStringList lines = QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << text;
  auto rect = [](const QString& line) {
    const QStringList f = line.split(u' ');
    return QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
  };
  const QRect screen = rect(lines[0]), frame = rect(lines[1]), client = rect(lines[2]);
  EXPECT_EQ(client.size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
  ASSERT_NE(frame.size(), client.size()) << "the window manager drew no frame";
  EXPECT_TRUE(frame.contains(client));
  const QPoint centred = MainWindow::centredTopLeft(screen, frame.size());
  const QPoint byClient = MainWindow::centredTopLeft(screen, client.size());
  EXPECT_EQ(frame.x(), centred.x()) << text;
  EXPECT_EQ(frame.y(), centred.y())
      << text << "(centred by its client size: " << byClient.y() << ")";
}

// A job's message box takes the keyboard from 编辑框2 while it is up: the
// Return meant for the box closes it and leaves the selected text alone.
TEST(WindowUnderAWindowManager, ReturnGoesToTheMessageBox) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the X libraries are not built for the thread sanitizer";
#endif
  OpenboxSession session;
  const std::string report = session.home.path() + "/report";
  const std::string why = session.start("--wm-return-child '" + report + "'");
  if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
  ASSERT_EQ(why, "");
  const std::string text = waitForFile(report);
  ASSERT_FALSE(text.empty()) << "the window program reported nothing";
  EXPECT_EQ(text, "closed\n1300571 1300572 \n");
}

// Real input (xdotool) on the real window: Return on a button, a double
// click on 生成 while the first generation is held, a double click on
// 获取号码段, and a click and a Return while a message is up.
TEST(WindowUnderAWindowManager, RealClicksAndKeysSteerTheJobs) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the X libraries are not built for the thread sanitizer";
#endif
  if (findProgram("xdotool").empty()) GTEST_SKIP() << "needs xdotool";
  OpenboxSession session;
  const std::string report = session.home.path() + "/report";
  const std::string why = session.start("--wm-steer-child '" + report + "'");
  if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
  ASSERT_EQ(why, "");
  const std::string text = waitForFile(report, 120000);
  ASSERT_FALSE(text.empty()) << "the window program reported nothing";
  EXPECT_EQ(text,
            "return-on-button 写出完毕！\n"
            "return-closes-box yes\n"
            "double-click-releases 2\n"
            "double-click-generation 写出完毕！\n"
            "double-click-generations 1\n"
            "double-click-file-bytes 130000\n"
            "double-fetch-harvests 2\n"
            "double-fetch-boxes-at-once 1\n"
            "double-fetch-second 可以生成：180000个号码！\n"
            "click-under-box-closed yes\n"
            "click-under-box-edit 1996748 1300572 \n");
}

// The README's picture: the window under openbox with 编辑框2's context menu
// open, written to the build tree's screenshots/ (docs/screenshot-menu.png in
// the repository is a copy of it).
TEST(WindowUnderAWindowManager, ScreenshotOfTheContextMenu) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the picture is made by the plain build";
#endif
  OpenboxSession session;
  const std::string png = std::string(HAODUAN_SCREENSHOT_DIR) + "/screenshot-menu.png";
  std::filesystem::create_directories(HAODUAN_SCREENSHOT_DIR);
  std::filesystem::remove(png);
  const std::string why = session.start("--menu-screenshot-child '" + png + "'");
  if (why.rfind("needs", 0) == 0) GTEST_SKIP() << why;
  ASSERT_EQ(why, "");
  ASSERT_FALSE(waitForFile(png).empty()) << "no picture was written";
  const QImage picture(QString::fromStdString(png));
  // The window with its frame, and the menu beside it.
  EXPECT_GT(picture.width(), MainWindow::kClientWidth);
  EXPECT_GT(picture.height(), MainWindow::kClientHeight);
}

}  // namespace
}  // namespace haoduan
