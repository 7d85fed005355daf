// Closing the window program while a generation writes: the program stops the
// job at a block boundary before it ends, so the file holds whole blocks only.
// Closing it while a job's message is up (and another waits for its turn)
// ends it at once.
//
// The program must really end for this, so the test starts this test program
// again as a child, which runs the window program in its own process (the same
// runApplication as haoduan-gui.exe), fills 编辑框1 and 编辑框2, clicks 生成
// and closes the window once the file has grown past two blocks. Everything
// that touches the window happens inside the child, on its window thread or by
// a posted message, as a user's close arrives; the test only waits for the
// child and reads the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/application.h"
#include "win32/main_window.h"
#include "win32/short_lines.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

// Set for the child: the folder it writes into.
const wchar_t kChildFolder[] = L"HAODUAN_WINDOW_EXIT_FOLDER";
// Set for the child that is closed under the jobs' messages.
const wchar_t kChildMessages[] = L"HAODUAN_WINDOW_EXIT_MESSAGES";

// 10,000 segments: each block is 10000 records of 13 bytes (11 digits and
// CR LF), and the whole file 1.3 GB, far more than is written before the
// close. The box holds them in short lines as a harvest leaves them (one
// paragraph this long keeps wine's edit control busy for minutes).
constexpr int kMembers = 10000;
constexpr std::uintmax_t kBlockBytes = (7 + 4 + 2) * 10000;

Text members() {
  std::string text;
  for (int i = 0; i < kMembers; ++i) text += std::to_string(1300000 + i) + " ";
  return win32::shortLines(text);
}

// The size of the only .txt file in the folder (0 while there is none).
std::uintmax_t writtenSize(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == L".txt") {
      const std::uintmax_t n = fs::file_size(entry.path(), ec);
      return ec ? 0 : n;
    }
  }
  return 0;
}

std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

// The child: the window program, closed by a posted WM_CLOSE (as the close
// button sends it) once the generation is well under way. Never returns.
[[noreturn]] void runWindowAndCloseMidGeneration(const fs::path& folder) {
  win32::runApplication([folder](win32::MainWindow& window) {
    window.setEditText(EditBox::path, wideToGbk(folder.wstring() + L"\\"));
    window.setEditText(EditBox::segments, members());
    SendMessageW(window.control(Control::generateButton), BM_CLICK, 0, 0);
    const HWND hwnd = window.handle();
    std::thread([hwnd, folder] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (writtenSize(folder) < 5 * kBlockBytes / 2 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }).detach();
  });
  std::_Exit(3);  // the window could not be made
}

BOOL CALLBACK findBox(HWND hwnd, LPARAM found) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(hwnd) || wcscmp(cls, L"#32770") != 0) {
    return TRUE;
  }
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// The child: two jobs' messages, the first up, the second waiting for its
// turn, and the window closed under them. Never returns.
[[noreturn]] void runWindowAndCloseUnderMessages() {
  win32::runApplication([](win32::MainWindow& window) {
    for (const char* text : {"第一个", "第二个"}) {
      std::thread([&window, text] { window.showMessage(gbk(text)); }).detach();
    }
    const HWND hwnd = window.handle();
    std::thread([hwnd] {
      bool up = false;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!up && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&up));
      }
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }).detach();
  });
  std::_Exit(3);  // the window could not be made
}

// Runs this test program again as a child for one test, with `variable`
// set to `value` in its environment; its exit code, or -1 when it did not
// end within two minutes (it is then ended).
long runChild(const wchar_t* test, const wchar_t* variable, const std::wstring& value) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring commandLine = L"\"" + self + L"\" --gtest_filter=" + test;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // The child inherits the variable through its environment.
  SetEnvironmentVariableW(variable, value.c_str());
  const BOOL started = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableW(variable, nullptr);
  if (!started) return -2;
  long code = -1;
  if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0) {
    DWORD exit = 1;
    GetExitCodeProcess(child.hProcess, &exit);
    code = static_cast<long>(exit);
  } else {
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, 10000);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}

TEST(WindowExit, ClosingUnderAJobsMessageEndsTheProgram) {
  if (!environment(kChildMessages).empty()) runWindowAndCloseUnderMessages();
  EXPECT_EQ(runChild(L"WindowExit.ClosingUnderAJobsMessageEndsTheProgram", kChildMessages, L"1"),
            0);
}

TEST(WindowExit, ClosingMidGenerationLeavesWholeBlocks) {
  if (const std::wstring folder = environment(kChildFolder); !folder.empty()) {
    runWindowAndCloseMidGeneration(fs::path(folder));
  }

  test::TempDir dir;
  const fs::path folder = test::pathOf(dir.path());
  // The close comes within a minute; the stop at the block boundary within seconds.
  EXPECT_EQ(
      runChild(L"WindowExit.ClosingMidGenerationLeavesWholeBlocks", kChildFolder, folder.wstring()),
      0);
  const std::uintmax_t end = writtenSize(folder);
  EXPECT_GE(end, 2 * kBlockBytes) << "the generation did not get going";
  EXPECT_EQ(end % kBlockBytes, 0u) << end;
  EXPECT_LT(end, kMembers * kBlockBytes) << "the generation ended before the close";
}

}  // namespace
}  // namespace haoduan
