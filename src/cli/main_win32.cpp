// The `haoduan` program on Windows: process set-up around runCli.
//
// The arguments are read from the UTF-16 command line, so Chinese names
// arrive whole from any console code page; the standard handles become
// streams that keep the program's bytes as they are (std_streams_win32.h).
// Ctrl+C and Ctrl+Break ask the running command to stop where its output
// stays whole, as SIGINT does elsewhere; closing the console window does
// the same and waits a moment for the command to get there.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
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

  haoduan::cli::CliEnvironment env;
  env.interrupt = &interrupt;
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
  const int rc = haoduan::cli::runCli(utf8Arguments(), in, out, err, env);
  out.flush();
  err.flush();
  finished = true;
  return rc;
}
