// The native window on a real (virtual) screen, for the window suites: the
// test thread is the window thread; while it waits it pumps messages, so job
// threads' control operations (sent messages) go through, and it answers the
// message boxes a job shows (unless a test answers them itself). A job's box
// runs its own message loop on the window thread, inside the wait; a thread
// timer answers it from there.
#pragma once

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form_table.h"
#include "app/shared_state.h"
#include "text/wide_text.h"
#include "win32/main_window.h"

namespace haoduan::test {

inline std::wstring textOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Box {
  HWND hwnd;
  std::wstring caption;
  std::wstring text;
};

inline BOOL CALLBACK collectBox(HWND hwnd, LPARAM param) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  // A message box is a dialog (#32770) whose text sits in the static 0xFFFF.
  if (process == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
    auto* boxes = reinterpret_cast<std::vector<Box>*>(param);
    boxes->push_back({hwnd, textOf(hwnd), textOf(GetDlgItem(hwnd, 0xFFFF))});
  }
  return TRUE;
}

// The message boxes of this process now on the screen.
inline std::vector<Box> visibleBoxes() {
  std::vector<Box> boxes;
  EnumWindows(collectBox, reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

// Puts text on the clipboard as CF_UNICODETEXT; false when it is not to be had.
inline bool putOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return put;
}

// Real input, as the mouse and the keyboard give it (SendInput), from any
// thread: it goes where the window system sends it (the window under the
// pointer, the focus of the active window), in the order it was given.
inline INPUT mouseInput(DWORD flags, POINT at) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  return in;
}

// A left click at a point of the screen.
inline bool clickAt(POINT screen) {
  INPUT in[2] = {mouseInput(MOUSEEVENTF_LEFTDOWN, screen), mouseInput(MOUSEEVENTF_LEFTUP, screen)};
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

// The middle of a window, on the screen.
inline POINT centreOf(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Each key pressed and let go, in turn.
inline bool pressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = k;
      i.ki.dwFlags = up;
      in.push_back(i);
    }
  }
  return SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) == in.size();
}

// Text typed key by key.
inline bool typeText(const std::wstring& text) {
  std::vector<INPUT> in;
  for (wchar_t c : text) {
    for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wScan = c;
      i.ki.dwFlags = KEYEVENTF_UNICODE | up;
      in.push_back(i);
    }
  }
  return SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) == in.size();
}

// For a thread other than the window thread (which must keep pumping):
// polls until done() holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(10);
  }
  return true;
}

// For a user thread: waits until `box` is the window in front and holds the
// keyboard focus. Keys given before then go to the window that had it, or
// nowhere.
inline bool waitUntilActive(HWND box, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return waitFor(
      [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetForegroundWindow() != box ||
            !GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info)) {
          return false;
        }
        return info.hwndActive == box && info.hwndFocus &&
               (info.hwndFocus == box || IsChild(box, info.hwndFocus));
      },
      limit);
}

// A thread that asks the window things (a job showing a message): the
// window thread waits for it with WindowTest::finish, which keeps pumping.
class JobThread {
 public:
  explicit JobThread(std::function<void()> f)
      : thread_([this, f = std::move(f)] {
          f();
          done_ = true;
        }) {}
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;
  ~JobThread() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  void join() { thread_.join(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window of the test before posted WM_QUIT as it went: a dialog's
    // loop here would take it and close at once.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    current_ = this;
    answerTimer_ = SetTimer(nullptr, 0, 20, answerOnTimer);
    window_ = std::make_unique<win32::MainWindow>(state_);
    ASSERT_TRUE(window_->create());
    ShowWindow(window_->handle(), SW_SHOWNORMAL);
    UpdateWindow(window_->handle());
  }
  void TearDown() override {
    answerBoxes_ = true;
    // A job still running must not find the window gone under it.
    pumpUntil([&] { return !state_.generationBusy && !window_->jobsRunning(); },
              std::chrono::seconds(20));
    window_.reset();
    KillTimer(nullptr, answerTimer_);
    current_ = nullptr;
  }

  // Closes the message boxes now on the screen (while answerBoxes_) and
  // keeps their texts, each box once.
  void answerBoxes() {
    if (!answerBoxes_) return;
    answered_.erase(std::remove_if(answered_.begin(), answered_.end(),
                                   [](HWND h) { return !IsWindow(h) || !IsWindowVisible(h); }),
                    answered_.end());
    for (const Box& box : visibleBoxes()) {
      if (std::find(answered_.begin(), answered_.end(), box.hwnd) != answered_.end()) continue;
      answered_.push_back(box.hwnd);
      messages_.push_back(box.text);
      captions_.push_back(box.caption);
      // A question gets 否, the answer that changes nothing.
      PostMessageW(box.hwnd, WM_COMMAND, GetDlgItem(box.hwnd, IDNO) ? IDNO : IDOK, 0);
    }
  }
  static void CALLBACK answerOnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->answerBoxes();
  }

  // Pumps messages until done() holds or the time is up; closes message
  // boxes as they appear (while answerBoxes_) and keeps their texts. The
  // longest a single message kept the window thread goes into longestMessage_.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // A message sent from a job thread runs inside PeekMessageW.
      for (bool got = true; got;) {
        const auto start = std::chrono::steady_clock::now();
        MSG msg;
        got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
        // As the program's message loop does.
        if (got && !window_->preTranslate(msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        longestMessage_ = std::max(longestMessage_, std::chrono::steady_clock::now() - start);
      }
      answerBoxes();
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  }

  // Waits for a job thread while pumping, its boxes answered: a test that
  // failed half-way leaves no box up and no job waiting on the window.
  void finish(JobThread& job) {
    answerBoxes_ = true;
    pumpUntil([&] { return job.done(); }, std::chrono::seconds(60));
    job.join();
  }

  // Where a control lies in the client area of the window.
  RECT clientRect(Control c) {
    RECT r;
    GetWindowRect(window_->control(c), &r);
    MapWindowPoints(nullptr, window_->handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  void click(Control c) { SendMessageW(window_->control(c), BM_CLICK, 0, 0); }

  void pumpFor(std::chrono::milliseconds t) {
    pumpUntil([] { return false; }, t);
  }

  // A key as the keyboard gives it to the control with the focus, with the
  // modifiers held in the thread's key state.
  void press(WPARAM key, std::initializer_list<int> held = {}) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    for (int k : held) keys[k] = 0x80;
    SetKeyboardState(keys);
    const HWND to = GetFocus();
    PostMessageW(to, WM_KEYDOWN, key, 1);
    PostMessageW(to, WM_KEYUP, key, 0xC0000001);
    pumpFor(std::chrono::milliseconds(50));
    for (int k : held) keys[k] = 0;
    SetKeyboardState(keys);
  }

  // 组合框1 on `province` as the user picks it, the cities rebuilt, and
  // 组合框3 on the item that starts with `city` (with its comma).
  void chooseCity(const char* province, const char* city) {
    const HWND combo = window_->control(Control::provinceCombo);
    const int p =
        static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(utf8ToWide(province).c_str())));
    ASSERT_GE(p, 0);
    Controls& c = *window_;
    c.setComboSelection(ComboBox::province, p);
    SendMessageW(window_->handle(), WM_COMMAND, MAKEWPARAM(100, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
    pumpUntil([&] { return c.comboCount(ComboBox::city) > 1; }, std::chrono::seconds(2));
    const int at = static_cast<int>(
        SendMessageW(window_->control(Control::cityCombo), CB_FINDSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(utf8ToWide(std::string(city) + ",").c_str())));
    ASSERT_GE(at, 1);
    c.setComboSelection(ComboBox::city, at);
  }

  SharedState state_;
  std::unique_ptr<win32::MainWindow> window_;
  // Read by the timer on the window thread, set by the test or its user thread.
  std::atomic<bool> answerBoxes_{true};
  std::vector<HWND> answered_;  // boxes closed by answerBoxes that may still be on the screen
  UINT_PTR answerTimer_ = 0;
  static inline WindowTest* current_ = nullptr;
  std::vector<std::wstring> messages_;
  std::vector<std::wstring> captions_;
  std::chrono::steady_clock::duration longestMessage_{};
};

}  // namespace haoduan::test
