// The Windows `haoduan.exe` as a process: its arguments from the UTF-16
// command line, its standard handles byte for byte, Ctrl+Break.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "cli/console_events_win32.h"
#include "support/temp_dir.h"
#include "text/wide_text.h"

namespace haoduan {
namespace {

constexpr size_t kBlock = 130000;  // one seven-digit segment's numbers

// The program's path; a cross build run under wine names it by its Linux
// path, which wine's Z: drive holds.
std::wstring programPath() {
  std::string path = HAODUAN_PROGRAM;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return utf8ToWide(path);
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A running haoduan.exe with its standard handles on pipes.
class Program {
 public:
  // flags: extra process-creation flags (CREATE_NEW_PROCESS_GROUP).
  explicit Program(const std::vector<std::string>& args, const std::string& input = {},
                   DWORD flags = 0) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outWrite, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&out_, &outWrite, &inherit, 0) ||
        !CreatePipe(&err_, &errWrite, &inherit, 0)) {
      std::abort();
    }
    // Our ends stay with us.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = quoted(programPath());
    for (const std::string& a : args) commandLine += L" " + quoted(utf8ToWide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    started_ = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                              nullptr, &startup, &process_);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    // The input goes in whole from a thread of its own, then ends.
    feeder_ = std::thread([inWrite, input] {
      DWORD wrote = 0;
      if (!input.empty())
        WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &wrote, nullptr);
      CloseHandle(inWrite);
    });
    errReader_ = std::thread([this] {
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(err_, buf, sizeof buf, &got, nullptr) && got > 0) errText.append(buf, got);
    });
  }
  ~Program() {
    if (started_ && !waited_) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    if (feeder_.joinable()) feeder_.join();
    CloseHandle(out_);
    if (errReader_.joinable()) errReader_.join();
    CloseHandle(err_);
    if (started_) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }

  // Reads standard output until `bytes` arrived or it ended; false at its end.
  bool readOut(size_t bytes) {
    char buf[65536];
    while (outBytes < bytes) {
      DWORD got = 0;
      if (!ReadFile(out_, buf, sizeof buf, &got, nullptr) || got == 0) return false;
      outBytes += got;
      if (keepOut) outText.append(buf, got);
    }
    return true;
  }

  // Reads standard output to its end and returns the exit code.
  DWORD finish() {
    readOut(SIZE_MAX);
    WaitForSingleObject(process_.hProcess, INFINITE);
    waited_ = true;
    if (errReader_.joinable()) errReader_.join();
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  size_t outBytes = 0;
  bool keepOut = true;
  std::string outText, errText;

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  bool waited_ = false;
  HANDLE out_ = nullptr;
  HANDLE err_ = nullptr;
  std::thread feeder_, errReader_;
};

TEST(CliProcessWin32, ChineseArgumentsArriveWholeAndOutputIsUtf8AsItIs) {
  Program p({"cities", "浙江省"});
  ASSERT_TRUE(p.started()) << GetLastError();
  EXPECT_EQ(p.finish(), 0u) << p.errText;
  // UTF-8 with bare line feeds: no code page, no CRLF translation on a pipe.
  EXPECT_EQ(p.outText.rfind("杭州\thangzhou\n宁波\tningbo\n", 0), 0u) << p.outText.substr(0, 60);
  EXPECT_EQ(p.outText.find('\r'), std::string::npos);

  Program wrong({"cities", "浙"});
  EXPECT_EQ(wrong.finish(), 2u);
  EXPECT_NE(wrong.errText.find("最接近的：浙江省"), std::string::npos)
      << wrong.errText;  // the closest name
}

TEST(CliProcessWin32, NumbersToStandardOutputAreTheFileBytes) {
  test::TempDir dir;
  const std::string file = dir.path() + "\\浙江省_杭州.txt";
  // Segments from standard input; the second run reads the same list from a file.
  Program toFile({"generate", "浙江省", "杭州", "--segments", "-", "-o", file, "-q"},
                 "1380571\r\n1390000\r\n");
  EXPECT_EQ(toFile.finish(), 0u) << toFile.errText;
  test::writeFile(dir.path() + "\\段.txt", "1380571 1390000");
  Program toPipe(
      {"generate", "浙江省", "杭州", "--segments", dir.path() + "\\段.txt", "-o", "-", "-q"});
  EXPECT_EQ(toPipe.finish(), 0u) << toPipe.errText;
  const std::string written = test::readFile(file);
  EXPECT_EQ(written.size(), 2 * kBlock);
  EXPECT_TRUE(toPipe.outText == written);
}

TEST(CliProcessWin32, FilesThatCannotBeReadAreNamed) {
  test::TempDir dir;
  Program missing({"generate", "浙江省", "--segments", dir.path() + "\\没有.txt", "-o", "-"});
  EXPECT_EQ(missing.finish(), 1u);
  EXPECT_NE(missing.errText.find("没有.txt：文件不存在"), std::string::npos) << missing.errText;
  Program folder({"generate", "浙江省", "--segments", dir.path(), "-o", "-"});
  EXPECT_EQ(folder.finish(), 1u);
  EXPECT_NE(folder.errText.find("这是一个文件夹"), std::string::npos) << folder.errText;
}

// What the console's events do to a running command, handed to the handler
// the program installs as the system hands them.
TEST(CliConsoleEvents, CtrlCAsksForAStopAndTheThirdEndsTheProcess) {
  cli::CliInterrupt interrupt;
  std::atomic<bool> finished{false};
  cli::watchConsoleEvents(&interrupt, &finished);
  EXPECT_TRUE(cli::onConsoleEvent(CTRL_C_EVENT));
  EXPECT_EQ(interrupt.signal.load(), SIGINT);
  EXPECT_TRUE(interrupt.stopHarvest.load());
  EXPECT_TRUE(interrupt.stopWriting.load());
  EXPECT_EQ(interrupt.exitCode(), 130);
  EXPECT_TRUE(cli::onConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_FALSE(cli::onConsoleEvent(CTRL_C_EVENT));  // the system's handler ends the process

  // A closing console waits for the command to finish its block, not longer.
  cli::CliInterrupt closing;
  cli::watchConsoleEvents(&closing, &finished);
  std::thread command([&] {
    Sleep(300);
    finished = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(cli::onConsoleEvent(CTRL_CLOSE_EVENT));
  const auto waited = std::chrono::steady_clock::now() - start;
  command.join();
  EXPECT_EQ(closing.signal.load(), SIGTERM);
  EXPECT_TRUE(closing.stopWriting.load());
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(3));
  SetConsoleCtrlHandler(cli::onConsoleEvent, FALSE);
}

// Ctrl+Break (the console event a program can send to another's group)
// while numbers stream out: the output ends at a block boundary, the program
// says how far it got and exits 130, as on SIGINT elsewhere.
TEST(CliProcessWin32, CtrlBreakStopsTheWritingAtABlockBoundary) {
  // Console events travel only between processes that share a console: this
  // one gets a console of its own, which the program inherits.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::to_string(1300000 + i) + "\n";
  test::writeFile(dir.path() + "\\segments.txt", text);
  Program p({"generate", "浙江省", "--segments", dir.path() + "\\segments.txt", "-o", "-"}, {},
            CREATE_NEW_PROCESS_GROUP);
  p.keepOut = false;
  ASSERT_TRUE(p.readOut(3 * kBlock + 17));  // inside a block on purpose
  // Some consoles (wine's without a screen) deliver no events between processes.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, p.id())) {
    GTEST_SKIP() << "this console delivers no events (error " << GetLastError() << ")";
  }
  EXPECT_EQ(p.finish(), 130u);
  EXPECT_EQ(p.outBytes % kBlock, 0u) << p.outBytes;
  EXPECT_LT(p.outBytes, 2000 * kBlock);
  EXPECT_NE(p.errText.find("已中断"), std::string::npos) << p.errText;
}

}  // namespace
}  // namespace haoduan
