// The window as a user steers it, with real input (SendInput: the mouse and
// the keyboard as the window system delivers them): clicks on 生成 and
// 获取号码段 while jobs run, job messages that are modal to the window and
// come one after another, Return on a focused button, the menu's dialogs and
// the folder chooser.
//
// The test thread is the window thread (win32/window_fixture.h). A job's box
// or a dialog runs its own message loop on it, inside the wait; what a user
// does meanwhile comes from a second thread ("the user"). Jobs are held where
// a test needs them by the window's job gate or the fixture site, never by
// timing.
// clang-format off
#include <windows.h>  // before the two others
#include <commctrl.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/segment_menu.h"
#include "support/fixture_site.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/main_window.h"
#include "win32/window_fixture.h"

namespace haoduan {
namespace {

using namespace std::chrono_literals;
using test::Box;
using test::textOf;
using win32::JobStep;

std::wstring wide(const char* utf8) {
  return utf8ToWide(utf8);
}

// A Win32 event the test opens to let a held job go on.
class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void open() { SetEvent(handle_); }
  // Bounded, so a test that fails before it opens the event does not hang.
  void wait() { WaitForSingleObject(handle_, 60000); }

 private:
  HANDLE handle_;
};

// Holds the first job that reaches `at` until released; the others pass.
// Counts the jobs that came to it.
struct Gate {
  explicit Gate(JobStep at) : at(at) {}
  void operator()(JobStep step) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.insert(GetCurrentThreadId());
    }
    if (step == at && !held.exchange(true)) {
      reached = true;
      released.wait();
    }
  }
  int jobCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(jobs.size());
  }
  JobStep at;
  std::atomic<bool> held{false};
  std::atomic<bool> reached{false};
  Event released;
  std::mutex mutex;
  std::set<DWORD> jobs;
};

// Counts the left-button releases a button has handled (its click, if it
// made one, has been carried out by then).
LRESULT CALLBACK countReleases(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR count) {
  const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_LBUTTONUP) ++*reinterpret_cast<std::atomic<int>*>(count);
  return result;
}

// The visible windows of this process of a class.
std::vector<HWND> windowsOfClass(const wchar_t* className) {
  struct Find {
    const wchar_t* className;
    std::vector<HWND> found;
  } find{className, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* f = reinterpret_cast<Find*>(param);
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
            std::wstring(cls) == f->className) {
          f->found.push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Waits (on a user thread) for a visible window of this process of a class.
HWND waitForWindowOfClass(const wchar_t* className) {
  HWND found = nullptr;
  test::waitFor(
      [&] {
        const std::vector<HWND> windows = windowsOfClass(className);
        found = windows.empty() ? nullptr : windows[0];
        return found != nullptr;
      },
      std::chrono::seconds(30));
  return found;
}

// The texts of a window's children of a class, in their order.
std::vector<std::wstring> childTexts(HWND parent, const wchar_t* className) {
  std::vector<std::wstring> texts;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[64] = {};
    GetClassNameW(c, cls, 64);
    if (_wcsicmp(cls, className) == 0) texts.push_back(textOf(c));
  }
  return texts;
}

std::wstring clipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = units;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

class WindowSteer : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    folder_ = dir_.path();
    for (char& c : folder_) {
      if (c == '/') c = '\\';
    }
    window_->setEditText(EditBox::path, utf8ToGbk(folder_ + "\\"));
    // A harvest started by a stray key finds no site (and asks no other).
    window_->setSiteRoot(Text("http://127.0.0.1:9/"));
  }

  HWND control(Control c) const { return window_->control(c); }
  // The focus of the window thread, as another thread sees it.
  HWND windowThreadFocus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window_->handle(), nullptr), &info);
    return info.hwndFocus;
  }
  // The window in front, with the keyboard focus on `c`.
  void focus(Control c) {
    SetForegroundWindow(window_->handle());
    SetFocus(control(c));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control(c); }, 5s));
  }
  // Runs `user` on a thread of its own while this thread runs `onWindow`
  // (which may open a dialog and so wait in its loop) and pumps; true when
  // the user finished in time.
  bool asUser(const std::function<void()>& user, const std::function<void()>& onWindow = nullptr,
              std::chrono::milliseconds limit = 60s) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      user();
      // Whatever the user left open is answered, so that this thread, in
      // the loop of a box that is still up, comes back.
      answerBoxes_ = true;
      done = true;
    });
    if (onWindow) onWindow();
    const bool finished = pumpUntil([&] { return done.load(); }, limit);
    // Whatever the user left open is answered, so the thread can end.
    answerBoxes_ = true;
    pumpUntil([&] { return done.load(); }, 30s);
    t.join();
    return finished;
  }
  bool jobsEnded() { return !state_.generationBusy && !window_->jobsRunning(); }
  size_t messagesStartingWith(const char* head) {
    size_t n = 0;
    for (const std::wstring& m : messages_) n += m.rfind(wide(head), 0) == 0;
    return n;
  }

  test::TempDir dir_;
  std::string folder_;
};

// Where the first generation is when the second click of a double click on
// 生成 lands.
enum class FirstJob {
  writing,           // held before it reads the box (the busy guard is set)
  beforeItsMessage,  // written, guard released, message not yet shown
  messageUp,         // its "写出完毕！" box is up
};

class DoubleClickOnGenerate : public WindowSteer, public ::testing::WithParamInterface<FirstJob> {};

// Two clicks on 生成 write the city once and give one message, wherever the
// first generation is when the second click comes: the second does nothing.
TEST_P(DoubleClickOnGenerate, WritesTheCityOnce) {
  const FirstJob first = GetParam();
  window_->setEditText(EditBox::segments, "1380571 1380572 ");
  Gate gate(first == FirstJob::beforeItsMessage ? JobStep::message : JobStep::control);
  if (first != FirstJob::messageUp) {
    window_->setJobGate([&gate](JobStep step) { gate(step); });
  }
  answerBoxes_ = first != FirstJob::messageUp;
  std::atomic<int> releases{0};
  const HWND button = control(Control::generateButton);
  SetWindowSubclass(button, countReleases, 1, reinterpret_cast<DWORD_PTR>(&releases));
  // A double click, however long the first job takes to reach its hold.
  const UINT doubleClickTime = GetDoubleClickTime();
  SetDoubleClickTime(60000);
  SetForegroundWindow(window_->handle());
  pumpFor(100ms);

  bool held = false, secondLanded = false, boxClosed = false;
  const bool finished = asUser([&] {
    const POINT at = test::centreOf(button);
    test::clickAt(at);
    if (first == FirstJob::messageUp) {
      held = test::waitFor([] { return test::visibleBoxes().size() == 1; }, 30s) &&
             test::waitUntilActive(test::visibleBoxes()[0].hwnd);
      if (!held) return;
      // The window is disabled under the box: the clicks go nowhere, and
      // the Return after them (input is taken in order) closes the box.
      test::clickAt(at);
      test::pressKeys({VK_RETURN});
      boxClosed = test::waitFor([&] { return jobsEnded(); }, 30s);
      secondLanded = boxClosed;
    } else {
      held = test::waitFor([&] { return gate.reached.load(); }, 30s);
      test::clickAt(at);
      secondLanded = test::waitFor([&] { return releases.load() == 2; }, 30s);
      gate.released.open();
    }
  });
  gate.released.open();
  SetDoubleClickTime(doubleClickTime);
  RemoveWindowSubclass(button, countReleases, 1);
  answerBoxes_ = true;
  ASSERT_TRUE(finished);
  ASSERT_TRUE(held) << "the first generation never reached its hold";
  ASSERT_TRUE(secondLanded) << "the second click was not taken";
  if (first != FirstJob::messageUp) {
    ASSERT_TRUE(pumpUntil([&] { return jobsEnded() && !messages_.empty(); }, 60s));
    EXPECT_EQ(gate.jobCount(), 1) << "a second generation started";
    EXPECT_EQ(messagesStartingWith("写出完毕！"), 1u);
  }
  pumpFor(200ms);
  EXPECT_TRUE(jobsEnded());
  EXPECT_TRUE(test::readFile(dir_.path() + "/直辖市_全部.txt") ==
              test::referenceBlocks({"1380571", "1380572"}))
      << "the city was written more than once";
}

INSTANTIATE_TEST_SUITE_P(WhileTheFirstRuns, DoubleClickOnGenerate,
                         ::testing::Values(FirstJob::writing, FirstJob::beforeItsMessage,
                                           FirstJob::messageUp));

// Every click on 获取号码段 starts one more harvest, also while one runs.
TEST_F(WindowSteer, EveryClickOnFetchStartsAHarvest) {
  test::FixtureSite site;
  site.page("/haoduan/beijing/", "<li><a href=\"/haoduan/130/beijing.htm\">x</a></li>");
  site.page("//haoduan/130/beijing.htm",
            "<li><a href=\"/haoduan/130/1300000.htm\">1300000</a></li>");
  site.hold("/haoduan/beijing/");
  window_->setSiteRoot(Text(site.root()));
  chooseCity("直辖市", "北京");
  std::atomic<int> releases{0};
  const HWND button = control(Control::fetchButton);
  SetWindowSubclass(button, countReleases, 1, reinterpret_cast<DWORD_PTR>(&releases));
  SetForegroundWindow(window_->handle());
  pumpFor(100ms);

  bool held = false, secondLanded = false;
  ASSERT_TRUE(asUser([&] {
    const POINT at = test::centreOf(button);
    test::clickAt(at);
    held = test::waitFor([&] { return site.holding(); }, 30s);
    test::clickAt(at);
    secondLanded = test::waitFor([&] { return releases.load() == 2; }, 30s);
  }));
  RemoveWindowSubclass(button, countReleases, 1);
  site.release();
  ASSERT_TRUE(held);
  ASSERT_TRUE(secondLanded);
  ASSERT_TRUE(pumpUntil([&] { return messages_.size() >= 2 && jobsEnded(); }, 60s))
      << messages_.size() << " harvest(s)";
  EXPECT_EQ(messagesStartingWith("可以生成"), 2u);
  // Each harvest appended the city.
  EXPECT_EQ(window_->editText(EditBox::segments), "1300000 1300000 ");
}

// A job's message is owned by the window and modal to it: a click into
// 编辑框2 and a Return while it is up leave the box's text alone, and the
// Return closes the message. The text is the one a user lost that way:
// the caret after "19", where a Return would split the segment.
TEST_F(WindowSteer, AMessageUpKeepsClicksAndKeysFromTheSegmentBox) {
  const HWND edit = control(Control::segmentsEdit);
  window_->setEditText(EditBox::segments, "1996748");
  focus(Control::segmentsEdit);
  SendMessageW(edit, EM_SETSEL, 2, 2);
  answerBoxes_ = false;
  std::atomic<bool> answered{false};
  test::JobThread job([&] {
    window_->showMessage(gbk("写出完毕！"));
    answered = true;
  });
  bool boxUp = false, windowDisabled = false, closedByReturn = false, clickBesideTheBox = false;
  HWND boxOwner = nullptr;
  ASSERT_TRUE(asUser([&] {
    boxUp = test::waitFor([] { return test::visibleBoxes().size() == 1; }, 30s);
    if (!boxUp) return;
    const HWND box = test::visibleBoxes()[0].hwnd;
    if (!test::waitUntilActive(box)) return;
    boxOwner = GetWindow(box, GW_OWNER);
    windowDisabled = !IsWindowEnabled(window_->handle());
    // Inside 编辑框2, beside the box (which lies over its middle).
    RECT r, boxRect;
    GetWindowRect(edit, &r);
    GetWindowRect(box, &boxRect);
    const POINT at{r.left + 20, r.top + 20};
    clickBesideTheBox = !PtInRect(&boxRect, at);
    test::clickAt(at);
    test::pressKeys({VK_RETURN});
    closedByReturn = test::waitFor([&] { return answered.load(); }, 30s);
  }));
  finish(job);
  ASSERT_TRUE(boxUp);
  ASSERT_TRUE(clickBesideTheBox);
  EXPECT_EQ(boxOwner, window_->handle());
  EXPECT_TRUE(windowDisabled);
  EXPECT_TRUE(closedByReturn) << "the Return did not reach the message";
  EXPECT_EQ(window_->editText(EditBox::segments), "1996748");
  // Closed, the window takes keys again, in 编辑框2 where the user was.
  EXPECT_TRUE(IsWindowEnabled(window_->handle()));
  EXPECT_TRUE(pumpUntil([&] { return GetFocus() == edit; }, 5s));
}

// Two jobs' messages: the second comes only once the first is closed, and
// each job waits until its own is closed.
TEST_F(WindowSteer, MessagesComeOneAfterAnother) {
  answerBoxes_ = false;
  std::atomic<bool> firstAnswered{false}, secondAnswered{false};
  test::JobThread first([&] {
    window_->showMessage(gbk("第一个"));
    firstAnswered = true;
  });
  std::unique_ptr<test::JobThread> second;
  std::vector<std::vector<Box>> seen;  // the boxes on the screen at each step
  bool secondWaits = false, secondAnsweredEarly = false;
  ASSERT_TRUE(asUser([&] {
    if (!test::waitFor([] { return test::visibleBoxes().size() == 1; }, 30s)) return;
    second = std::make_unique<test::JobThread>([&] {
      window_->showMessage(gbk("第二个"));
      secondAnswered = true;
    });
    secondWaits = test::waitFor([&] { return state_.messageTurns.waiting() == 1; }, 30s);
    seen.push_back(test::visibleBoxes());
    secondAnsweredEarly = secondAnswered;
    if (seen[0].size() != 1 || !test::waitUntilActive(seen[0][0].hwnd)) return;
    test::pressKeys({VK_RETURN});
    test::waitFor(
        [&] {
          const std::vector<Box> boxes = test::visibleBoxes();
          return firstAnswered && boxes.size() == 1 && boxes[0].text == wide("第二个");
        },
        30s);
    seen.push_back(test::visibleBoxes());
    if (seen[1].size() != 1 || !test::waitUntilActive(seen[1][0].hwnd)) return;
    test::pressKeys({VK_RETURN});
    test::waitFor([&] { return secondAnswered.load(); }, 30s);
  }));
  finish(first);
  if (second) finish(*second);
  ASSERT_TRUE(secondWaits);
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(seen[0].size(), 1u);
  EXPECT_EQ(seen[0][0].text, wide("第一个"));
  EXPECT_FALSE(secondAnsweredEarly);
  ASSERT_EQ(seen[1].size(), 1u);
  EXPECT_EQ(seen[1][0].text, wide("第二个"));
  EXPECT_TRUE(firstAnswered);
  EXPECT_TRUE(secondAnswered);
}

// Closing the window while a job's message is up closes the message with
// it; that job and one waiting for its turn return at once, and so does a
// message asked for afterwards.
TEST_F(WindowSteer, MessagesAfterTheWindowIsGoneReturnAtOnce) {
  answerBoxes_ = false;
  std::atomic<int> returned{0};
  test::JobThread up([&] {
    window_->showMessage(gbk("上面的"));
    ++returned;
  });
  std::unique_ptr<test::JobThread> waiting;
  bool waited = false, allReturned = false;
  ASSERT_TRUE(asUser([&] {
    if (!test::waitFor([] { return test::visibleBoxes().size() == 1; }, 30s)) return;
    waiting = std::make_unique<test::JobThread>([&] {
      window_->showMessage(gbk("等着的"));
      ++returned;
    });
    waited = test::waitFor([&] { return state_.messageTurns.waiting() == 1; }, 30s);
    // As the close button does.
    PostMessageW(window_->handle(), WM_CLOSE, 0, 0);
    allReturned = test::waitFor([&] { return returned.load() == 2; }, 30s);
  }));
  finish(up);
  if (waiting) finish(*waiting);
  EXPECT_TRUE(waited);
  EXPECT_TRUE(allReturned);
  EXPECT_EQ(window_->handle(), nullptr);
  window_->showMessage(gbk("之后的"));  // returns without a box
  EXPECT_TRUE(test::visibleBoxes().empty());
}

// A disk too full for the file: the job asks first, in a box of the window
// with 是 and 否, and 否 is what a plain Return answers.
TEST_F(WindowSteer, AFullDiskIsAskedAboutFirst) {
  state_.freeSpace = [](const std::string&) { return 5000LL; };
  struct Case {
    std::vector<WORD> keys;
    bool written;
  } cases[] = {
      {{VK_RETURN}, false},          // the default: 否
      {{VK_LEFT, VK_RETURN}, true},  // over to 是
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written ? "是" : "否");
    std::filesystem::remove(test::pathOf(dir_.path() + "/直辖市_全部.txt"));
    messages_.clear();
    window_->setEditText(EditBox::segments, "1380571 ");
    answerBoxes_ = false;
    std::wstring question;
    std::vector<std::wstring> buttons;
    SetForegroundWindow(window_->handle());
    ASSERT_TRUE(asUser(
        [&] {
          if (!test::waitFor([] { return test::visibleBoxes().size() == 1; }, 30s)) return;
          const Box box = test::visibleBoxes()[0];
          question = box.text;
          buttons = childTexts(box.hwnd, L"Button");
          if (!test::waitUntilActive(box.hwnd)) return;
          for (WORD k : c.keys) test::pressKeys({k});
          test::waitFor([&] { return !IsWindow(box.hwnd); }, 30s);
        },
        [&] { click(Control::generateButton); }));
    answerBoxes_ = true;
    ASSERT_TRUE(pumpUntil([&] { return jobsEnded() && !messages_.empty(); }, 60s));
    EXPECT_EQ(question.rfind(wide("磁盘剩余 5 KB，写出约需 130 KB。仍然写出吗？"), 0), 0u)
        << wideToUtf8(question);
    EXPECT_EQ(buttons.size(), 2u);
    EXPECT_EQ(std::filesystem::exists(test::pathOf(dir_.path() + "/直辖市_全部.txt")), c.written);
    EXPECT_EQ(messagesStartingWith(c.written ? "写出完毕！" : "没有写出：磁盘剩余 5 KB"), 1u)
        << wideToUtf8(messages_.back());
  }
}

// Return on a focused button of the window presses it, as Space does.
TEST_F(WindowSteer, ReturnPressesTheFocusedButton) {
  test::FixtureSite site;
  for (const char* slug : {"beijing", "shanghai", "tianjin", "chongqing"}) {
    site.page(std::string("/haoduan/") + slug + "/", "<li>x</li>");
  }
  window_->setSiteRoot(Text(site.root()));
  int chooserOpened = 0;
  window_->setFolderChooser([&](HWND, const std::wstring&) {
    ++chooserOpened;
    return std::wstring();
  });
  window_->setEditText(EditBox::segments, "1380571 ");

  focus(Control::chooseButton);
  ASSERT_TRUE(test::pressKeys({VK_RETURN}));
  EXPECT_TRUE(pumpUntil([&] { return chooserOpened == 1; }, 10s));

  focus(Control::generateButton);
  ASSERT_TRUE(test::pressKeys({VK_RETURN}));
  EXPECT_TRUE(
      pumpUntil([&] { return messagesStartingWith("写出完毕！") == 1 && jobsEnded(); }, 30s));

  focus(Control::fetchButton);
  ASSERT_TRUE(test::pressKeys({VK_RETURN}));
  EXPECT_TRUE(pumpUntil([&] { return messagesStartingWith("可以生成") == 1 && jobsEnded(); }, 30s));
  // Each key pressed its button once.
  pumpFor(200ms);
  EXPECT_EQ(chooserOpened, 1);
  EXPECT_EQ(messages_.size(), 2u);
}

// 号段数据…: the focus starts on its first button, not in the text; Return
// on 关闭 closes it, where it used to start 导入新的号段数据….
TEST_F(WindowSteer, SegmentDataDialogStartsOnItsFirstButton) {
  SetForegroundWindow(window_->handle());
  std::wstring focused;
  bool closed = false, onClose = false;
  size_t fileChoosers = 0;
  ASSERT_TRUE(asUser(
      [&] {
        const HWND dialog = waitForWindowOfClass(L"haoduan.TextDialog");
        if (!dialog) return;
        test::waitFor([&] { return GetParent(windowThreadFocus()) == dialog; }, 10s);
        focused = textOf(windowThreadFocus());
        // On to 关闭 (恢复内置数据 is passed over while it is greyed).
        for (int tabs = 0; tabs < 5 && textOf(windowThreadFocus()) != wide(menu_text::kClose);
             ++tabs) {
          const HWND from = windowThreadFocus();
          test::pressKeys({VK_TAB});
          test::waitFor([&] { return windowThreadFocus() != from; }, 10s);
        }
        onClose = textOf(windowThreadFocus()) == wide(menu_text::kClose);
        test::pressKeys({VK_RETURN});
        closed = test::waitFor([&] { return !IsWindow(dialog); }, 10s);
        fileChoosers = windowsOfClass(L"#32770").size();
        for (HWND d : windowsOfClass(L"#32770")) PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        if (!closed) PostMessageW(dialog, WM_CLOSE, 0, 0);
      },
      [&] { window_->runSegmentsMenuItem(MenuAction::segmentData); }));
  EXPECT_EQ(focused, wide(menu_text::kImport));
  EXPECT_TRUE(onClose);
  EXPECT_TRUE(closed);
  EXPECT_EQ(fileChoosers, 0u) << "Return on 关闭 opened the import's file chooser";
}

// 只保留开头为…: Return on 取消 cancels, although a prefix was typed; Return
// in the box applies it.
TEST_F(WindowSteer, ReturnOnAButtonOfTheMenusDialogPressesThatButton) {
  window_->setEditText(EditBox::segments, "1390000 1300000 ");
  SetForegroundWindow(window_->handle());
  struct Case {
    std::vector<WORD> keysAfterTyping;
    const char* boxAfter;
  } cases[] = {
      {{VK_TAB, VK_TAB, VK_RETURN}, "1390000 1300000 "},  // on 取消
      {{VK_TAB, VK_RETURN}, "1390000 "},                  // on 确定
      {{VK_RETURN}, "1390000 "},                          // in the box
  };
  window_->setInfoShower([](const Text&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxAfter);
    window_->setEditText(EditBox::segments, "1390000 1300000 ");
    bool closed = false;
    ASSERT_TRUE(asUser(
        [&] {
          const HWND dialog = waitForWindowOfClass(L"haoduan.TextDialog");
          if (!dialog) return;
          test::waitFor([&] { return GetParent(windowThreadFocus()) == dialog; }, 10s);
          test::typeText(L"139");
          for (WORD k : c.keysAfterTyping) test::pressKeys({k});
          closed = test::waitFor([&] { return !IsWindow(dialog); }, 10s);
          if (!closed) PostMessageW(dialog, WM_CLOSE, 0, 0);
        },
        [&] { window_->runSegmentsMenuItem(MenuAction::keepPrefixes); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(window_->editText(EditBox::segments), c.boxAfter);
  }
}

// 查询号码归属地…: the answer has its heading, as in the other window, and
// 复制结果 puts it on the clipboard.
TEST_F(WindowSteer, LookupDialogHasTheHeadingAndCopiesTheResult) {
  SetForegroundWindow(window_->handle());
  std::vector<std::wstring> labels, buttons;
  std::wstring answer, copied;
  ASSERT_TRUE(asUser(
      [&] {
        const HWND dialog = waitForWindowOfClass(L"haoduan.TextDialog");
        if (!dialog) return;
        labels = childTexts(dialog, L"Static");
        buttons = childTexts(dialog, L"Button");
        test::waitFor([&] { return GetParent(windowThreadFocus()) == dialog; }, 10s);
        test::putOnClipboard(nullptr, L"");
        test::typeText(L"13805718888");
        // At once, without waiting for the answer to follow the typing.
        test::clickAt(test::centreOf(GetDlgItem(dialog, 1000)));
        test::waitFor([] { return !clipboardText().empty(); }, 10s);
        copied = clipboardText();
        answer = textOf(GetDlgItem(dialog, win32::kTextDialogAnswerId));
        test::pressKeys({VK_ESCAPE});
        if (!test::waitFor([&] { return !IsWindow(dialog); }, 10s)) {
          PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
      },
      [&] { window_->runSegmentsMenuItem(MenuAction::lookup); }));
  EXPECT_EQ(labels, (std::vector<std::wstring>{wide(menu_text::kLookupInput),
                                               wide(menu_text::kLookupResult)}));
  EXPECT_EQ(buttons,
            (std::vector<std::wstring>{wide(menu_text::kCopyResult), wide(menu_text::kClose)}));
  EXPECT_EQ(copied.rfind(L"13805718888\t", 0), 0u) << wideToUtf8(copied);
  EXPECT_NE(copied.find(wide("杭州")), std::wstring::npos) << wideToUtf8(copied);
  EXPECT_EQ(answer, copied);
}

// The folder chooser opens on the folder it is given. Under wine it finds
// the folder by walking its tree, step by step against the items it listed:
// a folder changed after its parent was listed (its time stamp) ends the
// walk, and the chooser showed whatever it stopped at. The hook makes that
// happen in the first chooser: the parent listed, then the folder's time
// changed.
TEST_F(WindowSteer, FolderChooserOpensOnTheFolderItIsGiven) {
  // Next to the test program, away from the temporary folder other suites
  // fill and empty while this one runs.
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::filesystem::path base = std::filesystem::path(self).parent_path() /
                                     (L"chooser-" + std::to_wstring(GetCurrentProcessId()));
  const std::filesystem::path start = base / wide("号码") / L"out";
  std::filesystem::create_directories(start);
  struct Cleanup {
    std::filesystem::path p;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } cleanup{base};

  for (const bool staleTree : {false, true}) {
    SCOPED_TRACE(staleTree ? "the first chooser's tree is stale" : "plain");
    std::vector<HWND> choosers;
    const win32::ChooserHook hook = [&](HWND chooser, int attempt) {
      choosers.push_back(chooser);
      if (!staleTree || attempt > 0) return;
      SendMessageW(chooser, BFFM_SETEXPANDED, TRUE,
                   reinterpret_cast<LPARAM>(start.parent_path().c_str()));
      const HANDLE folder =
          CreateFileW(start.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      FILETIME written;
      GetFileTime(folder, nullptr, nullptr, &written);
      ULARGE_INTEGER t{{written.dwLowDateTime, written.dwHighDateTime}};
      t.QuadPart -= 3600ULL * 10000000ULL;  // an hour earlier
      written = FILETIME{t.LowPart, t.HighPart};
      SetFileTime(folder, nullptr, nullptr, &written);
      CloseHandle(folder);
    };
    std::wstring chosen;
    ASSERT_TRUE(asUser(
        [&] {
          // The chooser that is shown: OK takes what it has selected.
          const HWND shown = waitForWindowOfClass(L"#32770");
          test::waitFor([&] { return IsWindowEnabled(GetDlgItem(shown, IDOK)) != 0; }, 10s);
          PostMessageW(shown, WM_COMMAND, IDOK, 0);
        },
        [&] { chosen = win32::chooseFolder(window_->handle(), start.wstring(), hook); }));
    EXPECT_EQ(_wcsicmp(chosen.c_str(), start.c_str()), 0)
        << wideToUtf8(chosen) << " instead of " << wideToUtf8(start.wstring());
    if (staleTree) {
      EXPECT_GE(choosers.size(), 2u) << "the first chooser found the folder after all";
    }
  }
}

}  // namespace
}  // namespace haoduan
