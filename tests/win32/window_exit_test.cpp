// Closing the window program while a generation writes: the program stops the
// job at a block boundary before it ends, so the file holds whole blocks only.
// The program runs as a process of its own (a portable copy in a temporary
// folder, which is where it writes when 编辑框1 is empty), driven through its
// window from here.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "text/wide_text.h"
#include "win32/main_window.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;
using win32::Control;

std::wstring programPath() {
  std::string path = HAODUAN_GUI_PROGRAM;
  // The build tree's Unix path, which wine's Z: drive holds.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return utf8ToWide(path);
}

struct Found {
  DWORD process;
  HWND window = nullptr;
};

BOOL CALLBACK findMainWindow(HWND hwnd, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (process == found->process && std::wstring(cls) == L"haoduan.MainWindow") {
    found->window = hwnd;
    return FALSE;
  }
  return TRUE;
}

TEST(WindowExit, ClosingMidGenerationLeavesWholeBlocks) {
  test::TempDir dir;
  const fs::path folder = test::pathOf(dir.path());
  const fs::path program = folder / L"haoduan-gui.exe";
  fs::copy_file(fs::path(programPath()), program);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             folder.wstring().c_str(), &startup, &child));
  struct Cleanup {
    PROCESS_INFORMATION& child;
    ~Cleanup() {
      if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 10000);
      }
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
  } cleanup{child};

  Found found{child.dwProcessId};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found.window && std::chrono::steady_clock::now() < deadline) {
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&found));
    if (!found.window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(found.window, nullptr);
  auto control = [&](Control c) { return GetDlgItem(found.window, 100 + static_cast<int>(c)); };

  // Members this long make blocks of 3 MB, written in several pieces each.
  std::wstring members;
  for (int i = 0; i < 100; ++i) {
    members += std::wstring(290, L'1') + std::to_wstring(1000000000 + i) + L" ";
  }
  const uintmax_t blockBytes = (300 + 6) * 10000;
  SendMessageW(control(Control::segmentsEdit), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(members.c_str()));
  SendMessageW(control(Control::generateButton), BM_CLICK, 0, 0);

  // The file the job writes: the only .txt beside the program.
  auto written = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() == L".txt") return entry.path();
    }
    return fs::path();
  };
  auto size = [&] {
    std::error_code ec;
    const fs::path file = written();
    const uintmax_t n = file.empty() ? 0 : fs::file_size(file, ec);
    return ec ? uintmax_t{0} : n;
  };
  while (size() < 5 * blockBytes / 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_GE(size(), 5 * blockBytes / 2) << "the generation did not get going";
  PostMessageW(found.window, WM_CLOSE, 0, 0);

  ASSERT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, 0u);
  const uintmax_t end = size();
  EXPECT_EQ(end % blockBytes, 0u) << end;
  EXPECT_GE(end, 2 * blockBytes);
  EXPECT_LT(end, 100 * blockBytes);
}

}  // namespace
}  // namespace haoduan
