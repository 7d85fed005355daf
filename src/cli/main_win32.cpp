// The `haoduan` program on Windows: process set-up around runCli.
//
// The arguments are read from the UTF-16 command line, so Chinese names
// arrive whole from any console code page; the standard handles become
// streams that keep the program's bytes as they are (std_streams_win32.h).
// Ctrl+C and Ctrl+Break ask the running command to stop where its output
// stays whole, as SIGINT does elsewhere; closing the console window does
// the same and waits a moment for the command to get there.
//
// Text to a file or pipe goes out in the console's code page (GBK on a
// Chinese system) with CR LF line ends, which Notepad, findstr and more read;
// --encoding chooses another code page, and number data on standard output
// stays as it is. Started from
// Explorer (a console of its own and no arguments) it says what it is and
// waits for a key instead of flashing away.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console_events_win32.h"
#include "cli/std_streams_win32.h"
#include "text/wide_text.h"
#include "web/fetch.h"

namespace {

haoduan::cli::CliInterrupt interrupt;
std::atomic<bool> finished{false};

std::vector<std::string> utf8Arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(haoduan::wideToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

// The process is alone on its console: Explorer made it for a double click.
bool ownsConsoleAlone() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

std::wstring programFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void explainAndWaitForAKey(std::ostream& out) {
  out << "haoduan.exe 是命令行程序：要在“命令提示符”或 PowerShell 中输入命令来用，\n"
         "双击它只会看到这段说明。\n"
         "\n"
         "在这个文件夹打开命令提示符：在资源管理器中打开\n"
         "  "
      << haoduan::wideToUtf8(programFolder())
      << "\n"
         "在地址栏输入 cmd 后按回车。然后输入命令，例如：\n"
         "  haoduan provinces                列出省份\n"
         "  haoduan cities 浙江省            列出浙江省的城市\n"
         "  haoduan generate 浙江省 杭州     写出 浙江省_杭州.txt\n"
         "  haoduan --help | more            全部命令和选项\n"
         "\n"
         "要用窗口选择省份和城市，请双击 haoduan-gui.exe。\n"
         "\n"
         "按任意键关闭这个窗口……"
      << std::flush;
  // The console's own keyboard, whatever standard input was set to.
  const HANDLE in =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(in);
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  CloseHandle(in);
}

}  // namespace

int main() {
  haoduan::cli::watchConsoleEvents(&interrupt, &finished);
  haoduan::initWebAccess();

  const HANDLE errHandle = GetStdHandle(STD_ERROR_HANDLE);
  haoduan::cli::HandleInBuf inBuf(GetStdHandle(STD_INPUT_HANDLE));
  haoduan::cli::HandleOutBuf outBuf(GetStdHandle(STD_OUTPUT_HANDLE));
  haoduan::cli::HandleOutBuf errBuf(errHandle);
  std::istream in(&inBuf);
  std::ostream out(&outBuf);
  std::ostream err(&errBuf);

  const unsigned textCodePage = haoduan::cli::defaultTextCodePage();
  outBuf.setCodePage(textCodePage);
  errBuf.setCodePage(textCodePage);

  std::vector<std::string> args = utf8Arguments();
  if (args.empty() && ownsConsoleAlone()) {
    explainAndWaitForAKey(out);
    finished = true;
    return 0;
  }

  haoduan::cli::CliEnvironment env;
  env.interrupt = &interrupt;
  // So that a full disk behind standard output is named as one.
  env.standardOutputError = [&outBuf] { return outBuf.lastError(); };
  env.chooseEncoding = [&](const std::string& encoding, bool dataOnStdout) {
    std::string e = encoding;
    std::transform(e.begin(), e.end(), e.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const unsigned codePage = e.empty() ? textCodePage : e == "gbk" ? 936u : 0u;
    errBuf.setCodePage(codePage);
    outBuf.setCodePage(dataOnStdout ? 0u : codePage);
    outBuf.setTextLineEnds(!dataOnStdout);
  };
  // The bar redraws its line with escape codes, which a console takes only
  // with virtual-terminal processing on (Windows 10 and later).
  DWORD mode = 0;
  if (haoduan::cli::isConsole(errHandle) && GetConsoleMode(errHandle, &mode) &&
      SetConsoleMode(errHandle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    env.stderrIsTerminal = true;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(errHandle, &info)) {
      const int columns = info.srWindow.Right - info.srWindow.Left + 1;
      if (columns > 0) env.terminalColumns = columns;
    }
  }
  const int rc = haoduan::cli::runCli(std::move(args), in, out, err, env);
  out.flush();
  err.flush();
  finished = true;
  return rc;
}
