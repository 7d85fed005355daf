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
#include "cli/std_streams_win32.h"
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

// A UTF-8 text as the program writes it to a pipe by default: in the
// console's code page where that spells Chinese, else as it is.
std::string piped(const std::string& utf8) {
  const unsigned codePage = cli::defaultTextCodePage();
  if (codePage == 0) return utf8;
  const std::wstring w = utf8ToWide(utf8);
  std::string out(w.size() * 4, '\0');
  out.resize(static_cast<size_t>(
      WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, nullptr)));
  return out;
}

// A running haoduan.exe with its standard handles on pipes.
class Program {
 public:
  // flags: extra process-creation flags (CREATE_NEW_PROCESS_GROUP); output:
  // a handle of the caller's (inheritable) for its standard output instead
  // of a pipe read here.
  explicit Program(const std::vector<std::string>& args, const std::string& input = {},
                   DWORD flags = 0, HANDLE output = nullptr) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outWrite = output, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        (output == nullptr && !CreatePipe(&out_, &outWrite, &inherit, 0)) ||
        !CreatePipe(&err_, &errWrite, &inherit, 0)) {
      std::abort();
    }
    // Our ends stay with us.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    if (out_ != nullptr) SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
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
    if (output == nullptr) CloseHandle(outWrite);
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
    if (out_ != nullptr) CloseHandle(out_);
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
    while (out_ != nullptr && outBytes < bytes) {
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

TEST(CliProcessWin32, ChineseArgumentsArriveWholeAndTextIsInTheConsoleCodePage) {
  Program p({"cities", "浙江省"});
  ASSERT_TRUE(p.started()) << GetLastError();
  EXPECT_EQ(p.finish(), 0u) << p.errText;
  // Text to a pipe ends its lines CR LF, as Windows programs write them.
  EXPECT_EQ(p.outText.rfind(piped("杭州\thangzhou\r\n宁波\tningbo\r\n"), 0), 0u)
      << p.outText.substr(0, 60);
  size_t bare = 0;
  for (size_t i = 0; i < p.outText.size(); ++i) {
    if (p.outText[i] == '\n' && (i == 0 || p.outText[i - 1] != '\r')) ++bare;
  }
  EXPECT_EQ(bare, 0u);

  Program wrong({"cities", "浙"});
  EXPECT_EQ(wrong.finish(), 2u);
  EXPECT_NE(wrong.errText.find(piped("最接近的：浙江省")), std::string::npos)
      << wrong.errText;  // the closest name
}

TEST(CliProcessWin32, PipedTextFollowsTheCodePageOrEncodingNumbersStayAsTheyAre) {
  // A Chinese system: GBK, which findstr and Notepad read.
  if (GetACP() == 936) {
    EXPECT_EQ(cli::defaultTextCodePage(), 936u);
  }
  const std::string hangzhouGbk = "\xBA\xBC\xD6\xDD\thangzhou\r\n";
  const std::string hangzhouUtf8 = "杭州\thangzhou\r\n";
  const struct {
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {{"cities", "浙江省"}, piped(hangzhouUtf8)},
      {{"--encoding", "gbk", "cities", "浙江省"}, hangzhouGbk},
      {{"--encoding", "GBK", "cities", "浙江省"}, hangzhouGbk},
      {{"--encoding", "utf-8", "cities", "浙江省"}, hangzhouUtf8},
      {{"--encoding", "utf8", "cities", "浙江省"}, hangzhouUtf8},
  };
  for (const auto& c : cases) {
    Program p(c.args);
    EXPECT_EQ(p.finish(), 0u) << p.errText;
    EXPECT_EQ(p.outText.substr(0, c.first.size()), c.first) << c.args[0] << " " << c.args[1];
  }
  // Messages too.
  Program wrong({"--encoding", "gbk", "cities", "浙"});
  EXPECT_EQ(wrong.finish(), 2u);
  EXPECT_NE(wrong.errText.find("\xD5\xE3\xBD\xAD\xCA\xA1"), std::string::npos) << wrong.errText;
  Program bad({"--encoding", "latin1", "cities", "浙江省"});
  EXPECT_EQ(bad.finish(), 2u);
  // A number file on standard output keeps its bytes: UTF-8 with its mark.
  Program csv({"--encoding", "gbk", "generate", "浙江省", "杭州", "--segments", "-", "--format",
               "csv", "-o", "-", "-q"},
              "1380571\n");
  EXPECT_EQ(csv.finish(), 0u) << csv.errText;
  EXPECT_EQ(csv.outText.rfind("\xEF\xBB\xBF号码,省份,城市,运营商", 0), 0u)
      << csv.outText.substr(0, 40);
}

// A double click in Explorer starts the program alone on a new console: it
// explains itself and waits for a key, instead of flashing away. (Its output
// is read from a pipe here: attaching to its console before it looked would
// put a second process on it.)
TEST(CliProcessWin32, AloneOnItsConsoleItExplainsAndWaitsForAKey) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = quoted(programPath());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &process))
      << GetLastError();
  CloseHandle(outWrite);
  std::string text;
  const std::string waiting = piped("按任意键");
  char buf[4096];
  DWORD got = 0;
  while (text.find(waiting) == std::string::npos &&
         ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got > 0) {
    text.append(buf, got);
  }
  EXPECT_NE(text.find(piped("是命令行程序")), std::string::npos) << text;
  EXPECT_NE(text.find("cmd"), std::string::npos);
  EXPECT_NE(text.find("haoduan-gui.exe"), std::string::npos);
  // Still there, waiting; a key on its console ends it.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT));
  FreeConsole();
  ASSERT_TRUE(AttachConsole(process.dwProcessId)) << GetLastError();
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
  key.Event.KeyEvent.uChar.UnicodeChar = L' ';
  DWORD wrote = 0;
  EXPECT_TRUE(WriteConsoleInputW(in, &key, 1, &wrote));
  CloseHandle(in);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(outRead);
  FreeConsole();

  // Without a console of its own it is an ordinary command.
  Program plain({}, {}, DETACHED_PROCESS);
  EXPECT_EQ(plain.finish(), 2u);
  EXPECT_NE(plain.errText.find(piped("缺少命令")), std::string::npos) << plain.errText;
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

// Standard output that fails says why in the words the Linux program uses:
// a full disk (wine's /dev/full, where there is one), a reader that went
// away before the output was written.
TEST(CliProcessWin32, StandardOutputThatFailsSaysWhy) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  struct Target {
    const char* what;
    HANDLE handle;
    std::string reason;
  };
  std::vector<Target> targets;
  const HANDLE full =
      CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  OPEN_EXISTING, 0, nullptr);
  if (full != INVALID_HANDLE_VALUE) targets.push_back({"a full disk", full, "磁盘已满"});
  HANDLE closedRead, closedWrite;
  ASSERT_TRUE(CreatePipe(&closedRead, &closedWrite, &inherit, 0));
  CloseHandle(closedRead);
  targets.push_back({"a closed pipe", closedWrite, "接收输出的程序已经关闭"});

  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    Program text({"cities", "浙江省"}, {}, 0, t.handle);
    EXPECT_EQ(text.finish(), 1u);
    EXPECT_EQ(text.errText, piped("haoduan: 写入标准输出时出错（" + t.reason + "）\r\n"));
    Program numbers({"generate", "浙江省", "杭州", "--segments", "-", "-o", "-", "-q"}, "1380571",
                    0, t.handle);
    EXPECT_EQ(numbers.finish(), 1u);
    EXPECT_NE(numbers.errText.find(piped("写入标准输出时出错（" + t.reason + "）")),
              std::string::npos)
        << numbers.errText;
    Program list(
        {"generate", "浙江省", "杭州", "--segments", "-", "--format", "csv", "-o", "-", "-q"},
        "1380571", 0, t.handle);
    EXPECT_EQ(list.finish(), 1u);
    EXPECT_NE(list.errText.find(piped(t.reason)), std::string::npos) << list.errText;
    CloseHandle(t.handle);
  }
}

TEST(CliProcessWin32, FilesThatCannotBeReadAreNamed) {
  test::TempDir dir;
  Program missing({"generate", "浙江省", "--segments", dir.path() + "\\没有.txt", "-o", "-"});
  EXPECT_EQ(missing.finish(), 1u);
  EXPECT_NE(missing.errText.find(piped("没有.txt：文件不存在")), std::string::npos)
      << missing.errText;
  Program folder({"generate", "浙江省", "--segments", dir.path(), "-o", "-"});
  EXPECT_EQ(folder.finish(), 1u);
  EXPECT_NE(folder.errText.find(piped("这是一个文件夹")), std::string::npos) << folder.errText;
}

// A folder more than 260 characters deep, made in the \\?\ form.
std::string longFolder(const std::string& base) {
  std::string folder = base;
  for (int i = 0; i < 6; ++i) {
    folder += "\\" + std::string(40, static_cast<char>('a' + i)) + "号码";
    CreateDirectoryW(fileSystemPath(utf8ToWide(folder)).c_str(), nullptr);
  }
  return folder;
}

std::string readLong(const std::string& name) {
  const HANDLE h = CreateFileW(fileSystemPath(utf8ToWide(name)).c_str(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

TEST(CliProcessWin32, PathsPast260CharactersWork) {
  test::TempDir dir;
  std::string base = dir.path();
  for (char& c : base) {
    if (c == '/') c = '\\';
  }
  const std::string folder = longFolder(base);
  ASSERT_GT(utf8ToWide(folder).size(), 260u);
  const std::string segments = folder + "\\号码段.txt";
  {
    const HANDLE h = CreateFileW(fileSystemPath(utf8ToWide(segments)).c_str(), GENERIC_WRITE, 0,
                                 nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD wrote = 0;
    WriteFile(h, "1380571\r\n", 9, &wrote, nullptr);
    CloseHandle(h);
  }
  Program inFolder(
      {"generate", "浙江省", "杭州", "--segments", segments, "--folder", folder, "-q"});
  EXPECT_EQ(inFolder.finish(), 0u) << inFolder.errText;
  EXPECT_EQ(readLong(folder + "\\浙江省_杭州.txt").size(), kBlock);
  // -o with a ".." in it, which the \\?\ form takes only once it is resolved.
  Program named({"generate", "浙江省", "杭州", "--segments", segments, "-o",
                 folder + "\\..\\" + folder.substr(folder.rfind('\\') + 1) + "\\名单.txt", "-q"});
  EXPECT_EQ(named.finish(), 0u) << named.errText;
  EXPECT_EQ(readLong(folder + "\\名单.txt").size(), kBlock);
  // The temporary folder's own clean-up stops at 260 characters.
  for (const char* name : {"\\号码段.txt", "\\浙江省_杭州.txt", "\\名单.txt"}) {
    DeleteFileW(fileSystemPath(utf8ToWide(folder + name)).c_str());
  }
  for (std::string f = folder; f.size() > base.size(); f.resize(f.rfind('\\'))) {
    RemoveDirectoryW(fileSystemPath(utf8ToWide(f)).c_str());
  }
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
  // generate's writing phase sets the count back: two more presses ask again.
  interrupt.presses = 0;
  EXPECT_TRUE(cli::onConsoleEvent(CTRL_C_EVENT));
  EXPECT_TRUE(cli::onConsoleEvent(CTRL_C_EVENT));
  EXPECT_FALSE(cli::onConsoleEvent(CTRL_C_EVENT));  // the system's handler ends the process

  // A closing console asks for a stop and waits for the command to finish
  // its block: the command finishes only once the stop was asked, so a
  // handler that did not wait would return before it.
  cli::CliInterrupt closing;
  std::atomic<bool> commandDone{false};
  cli::watchConsoleEvents(&closing, &commandDone);
  std::atomic<bool> doneWhenReturned{false};
  std::thread handler([&] {
    EXPECT_FALSE(cli::onConsoleEvent(CTRL_CLOSE_EVENT));
    doneWhenReturned = commandDone.load();
  });
  while (!closing.stopWriting.load()) Sleep(1);
  commandDone = true;
  handler.join();
  EXPECT_EQ(closing.signal.load(), SIGTERM);
  EXPECT_TRUE(doneWhenReturned.load());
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
  EXPECT_NE(p.errText.find(piped("已中断")), std::string::npos) << p.errText;
}

}  // namespace
}  // namespace haoduan
