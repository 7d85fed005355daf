// 编辑框2 with a large city's list (5,861 segments, as many as the site lists
// for 杭州): a harvest through the real window, a filter and its undo. The box
// holds the list in short lines (win32/short_lines.h), which the edit control
// lays out in milliseconds; one paragraph of the same text takes it minutes.
//
// LargeListTiming prints how long each step keeps the window; it runs only
// when HAODUAN_WIN32_TIMING is set (to "compare": the plain paragraph too).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/harvest_job.h"
#include "support/fixture_site.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/main_window.h"
#include "win32/short_lines.h"
#include "win32/window_fixture.h"

namespace haoduan {
namespace {

using Clock = std::chrono::steady_clock;

// The city's segments, each followed by a space, as the harvest writes them:
// five prefixes of 1000 and one of 861.
constexpr int kLargeCity = 5861;

// Serves 杭州 (the paths of addHangzhou) with kLargeCity segments over six
// prefix pages; returns the segments in the order the harvest reads them.
std::vector<std::string> serveLargeCity(test::FixtureSite& site) {
  const int prefixes[] = {130, 131, 132, 133, 135, 136};
  std::string city = "<html><head><meta charset=\"utf-8\"></head><body><ul>\n";
  std::vector<std::string> segments;
  int left = kLargeCity;
  for (int prefix : prefixes) {
    const std::string p = std::to_string(prefix);
    city += "<li><a href=\"/haoduan/" + p + "/hangzhou.htm\">" + p + "</a></li>\n";
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body><ul>\n";
    for (int i = 0; i < 1000 && left > 0; ++i, --left) {
      char segment[8];
      std::snprintf(segment, sizeof segment, "%d%04d", prefix, i * 7 % 10000);
      segments.push_back(segment);
      page += std::string("<li><a href=\"/haoduan/") + p + "/" + segment + ".htm\">" + segment +
              "</a></li>\n";
    }
    site.page("//haoduan/" + p + "/hangzhou.htm", page + "</ul></body></html>");
  }
  site.page("/haoduan/hangzhou/", city + "</ul></body></html>");
  return segments;
}

// The box's text as segments: what is between white space.
std::vector<std::string> segmentsOf(const std::wstring& box) {
  std::vector<std::string> out;
  std::string token;
  for (wchar_t c : box) {
    if (c == L' ' || c == L'\r' || c == L'\n' || c == L'\t') {
      if (!token.empty()) out.push_back(token);
      token.clear();
    } else {
      token += static_cast<char>(c);
    }
  }
  if (!token.empty()) out.push_back(token);
  return out;
}

// The longest line of the box, in segments.
int longestLine(const std::wstring& box) {
  int longest = 0;
  size_t start = 0;
  while (start <= box.size()) {
    size_t end = box.find(L'\n', start);
    if (end == std::wstring::npos) end = box.size();
    const std::string line = wideToGbk(box.substr(start, end - start)).bytes();
    longest = std::max(longest, win32::segmentsOnLastLine(line));
    start = end + 1;
  }
  return longest;
}

class LargeList : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    segments_ = serveLargeCity(site_);
    window_->setSiteRoot(Text(site_.root()));
    window_->setInfoShower([this](const Text& t) { infos_.push_back(t); });
    chooseCity("浙江省", "杭州");
  }
  HWND edit() const { return window_->control(Control::segmentsEdit); }

  test::FixtureSite site_;
  std::vector<std::string> segments_;
  std::vector<Text> infos_;
};

TEST_F(LargeList, HarvestFilterAndUndoKeepTheSegmentsInShortLines) {
  click(Control::fetchButton);
  ASSERT_TRUE(pumpUntil([&] { return !messages_.empty(); }, std::chrono::seconds(120)));
  // The filters wait for the job to end.
  ASSERT_TRUE(pumpUntil([&] { return !window_->jobsRunning(); }, std::chrono::seconds(10)));
  const std::wstring harvested = test::textOf(edit());
  EXPECT_EQ(segmentsOf(harvested), segments_);
  EXPECT_EQ(longestLine(harvested), win32::kSegmentsPerLine);
  // Each line fits the box: the control wraps none of them.
  const auto lines = static_cast<int>(SendMessageW(edit(), EM_GETLINECOUNT, 0, 0));
  EXPECT_EQ(lines, (kLargeCity + win32::kSegmentsPerLine - 1) / win32::kSegmentsPerLine);

  // 只保留运营商 ▸ 移动 keeps 135 and 136, in short lines as well.
  window_->runSegmentsMenuItem(MenuAction::keepMobile);
  const std::wstring kept = test::textOf(edit());
  const std::vector<std::string> mobile(segments_.begin() + 4000, segments_.end());
  EXPECT_EQ(segmentsOf(kept), mobile);
  EXPECT_EQ(longestLine(kept), win32::kSegmentsPerLine);
  // Undo brings back the harvest's text exactly.
  window_->runSegmentsMenuItem(MenuAction::undo);
  EXPECT_EQ(test::textOf(edit()), harvested);
}

TEST_F(LargeList, AppendContinuesTheLastLine) {
  // A line typed by hand with three segments: the harvest's text fills it up
  // to kSegmentsPerLine before its first line break.
  window_->setEditText(EditBox::segments, "1390571\r\n1390572 1390573 1390574 ");
  std::string text;
  for (int i = 0; i < 25; ++i) text += segments_[static_cast<size_t>(i)] + " ";
  window_->appendSegments(Text(text));
  const std::wstring box = test::textOf(edit());
  EXPECT_EQ(box, utf8ToWide("1390571\r\n1390572 1390573 1390574 " + win32::shortLines(text, 3)));
  EXPECT_EQ(longestLine(box), win32::kSegmentsPerLine);
}

// Forwards to the window, noting when the harvest's append and message come.
class TimedControls : public Controls {
 public:
  explicit TimedControls(Controls& window) : w_(window) {}
  Text editText(EditBox box) override { return w_.editText(box); }
  void setEditText(EditBox box, const Text& text) override { w_.setEditText(box, text); }
  void appendSegments(const Text& text) override {
    appendStart = Clock::now();
    w_.appendSegments(text);
    appendEnd = Clock::now();
  }
  void comboClear(ComboBox box) override { w_.comboClear(box); }
  int comboInsert(ComboBox box, int index, const Text& text) override {
    return w_.comboInsert(box, index, text);
  }
  int comboCount(ComboBox box) override { return w_.comboCount(box); }
  Text comboItemText(ComboBox box, int index) override { return w_.comboItemText(box, index); }
  int comboSelection(ComboBox box) override { return w_.comboSelection(box); }
  void setComboSelection(ComboBox box, int index) override { w_.setComboSelection(box, index); }
  int progressMaximum(ProgressBar bar) override { return w_.progressMaximum(bar); }
  void setProgressMaximum(ProgressBar bar, int value) override {
    w_.setProgressMaximum(bar, value);
  }
  int progressPosition(ProgressBar bar) override { return w_.progressPosition(bar); }
  void setProgressPosition(ProgressBar bar, int value) override {
    w_.setProgressPosition(bar, value);
  }
  void showMessage(const Text& text) override {
    messageCalled = Clock::now();
    w_.showMessage(text);
  }

  Clock::time_point appendStart, appendEnd, messageCalled;

 private:
  Controls& w_;
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A change of the box and its repaint, each timed.
struct Step {
  double change = 0;
  double repaint = 0;
};

template <typename F>
Step timed(HWND edit, F change) {
  const auto start = Clock::now();
  change();
  const auto changed = Clock::now();
  UpdateWindow(edit);
  return {seconds(changed - start), seconds(Clock::now() - changed)};
}

TEST_F(LargeList, Timing) {
  const char* mode = std::getenv("HAODUAN_WIN32_TIMING");
  if (!mode) GTEST_SKIP() << "set HAODUAN_WIN32_TIMING to time the large list";

  // The harvest job itself, as 获取号码段 starts it, over controls that note the times.
  TimedControls timedControls(*window_);
  std::atomic<bool> done{false};
  std::thread job([&] {
    runHarvest(timedControls, state_, Text(site_.root()), nullptr);
    done = true;
  });
  auto boxShown = Clock::time_point();
  bool painted = false;
  auto paintedAt = Clock::time_point();
  longestMessage_ = {};
  // The box runs its own loop on this thread: the time it was answered there
  // is the time it was on the screen.
  pumpUntil(
      [&] {
        if (!painted && timedControls.appendEnd != Clock::time_point() &&
            !GetUpdateRect(edit(), nullptr, FALSE)) {
          painted = true;
          paintedAt = Clock::now();
        }
        if (boxShown == Clock::time_point() && !messages_.empty()) boxShown = Clock::now();
        return boxShown != Clock::time_point() && painted;
      },
      std::chrono::minutes(15));
  pumpUntil([&] { return done.load(); }, std::chrono::seconds(30));
  job.join();
  ASSERT_EQ(segmentsOf(test::textOf(edit())), segments_);

  // What appendSegments reads of the box before each append: all of it.
  const auto readStart = Clock::now();
  const size_t boxLength = test::textOf(edit()).size();
  const double read = seconds(Clock::now() - readStart);

  const Step filter = timed(edit(), [&] { window_->runSegmentsMenuItem(MenuAction::keepMobile); });
  const Step undo = timed(edit(), [&] { window_->runSegmentsMenuItem(MenuAction::undo); });
  std::printf(
      "large list, %d segments in 编辑框2:\n"
      "  harvest's append: %.2f s; box repainted %.2f s after it\n"
      "  end of the harvest to its message on the screen: %.2f s\n"
      "  longest the window thread was kept by one message: %.2f s\n"
      "  reading the whole box (%zu characters): %.4f s\n"
      "  filter (只保留运营商 ▸ 移动): %.2f s, repaint %.2f s\n"
      "  undo back to the list: %.2f s, repaint %.2f s\n",
      kLargeCity, seconds(timedControls.appendEnd - timedControls.appendStart),
      seconds(paintedAt - timedControls.appendEnd), seconds(boxShown - timedControls.appendStart),
      seconds(longestMessage_), boxLength, read, filter.change, filter.repaint, undo.change,
      undo.repaint);

  // Other lengths of line: the control wraps what is wider than the box, and
  // a wrapped paragraph is measured again for every line of it.
  for (int perLine : {5, 10, 15, 20, 40, 80, 160}) {
    std::wstring text;
    for (size_t i = 0; i < segments_.size(); ++i) {
      text += utf8ToWide(segments_[i]) + ((i + 1) % perLine == 0 ? L"\r\n" : L" ");
    }
    SetWindowTextW(edit(), L"");
    const Step append = timed(edit(), [&] {
      SendMessageW(edit(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    });
    std::printf("  %3d segments a line: append %.2f s, repaint %.2f s, %d lines on the screen\n",
                perLine, append.change, append.repaint,
                static_cast<int>(SendMessageW(edit(), EM_GETLINECOUNT, 0, 0)));
  }

  // The whole list pasted as one line (Ctrl+V sends WM_PASTE).
  std::wstring pasted;
  for (const std::string& segment : segments_) pasted += utf8ToWide(segment) + L" ";
  if (test::putOnClipboard(window_->handle(), pasted)) {
    SetWindowTextW(edit(), L"");
    const Step paste = timed(edit(), [&] { SendMessageW(edit(), WM_PASTE, 0, 0); });
    std::printf("  the list pasted as one line: %.2f s, repaint %.2f s, %d lines on the screen\n",
                paste.change, paste.repaint,
                static_cast<int>(SendMessageW(edit(), EM_GETLINECOUNT, 0, 0)));
  }

  if (std::string(mode) != "compare") return;
  // The same segments as one paragraph, as the box held them before.
  std::wstring paragraph;
  for (const std::string& s : segments_) paragraph += utf8ToWide(s) + L" ";
  SetWindowTextW(edit(), L"");
  SendMessageW(edit(), EM_EMPTYUNDOBUFFER, 0, 0);
  const Step append = timed(edit(), [&] {
    SendMessageW(edit(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(paragraph.c_str()));
  });
  const Step filterParagraph =
      timed(edit(), [&] { window_->runSegmentsMenuItem(MenuAction::keepMobile); });
  const Step undoParagraph = timed(edit(), [&] { window_->runSegmentsMenuItem(MenuAction::undo); });
  std::printf(
      "the same as one paragraph:\n"
      "  append: %.2f s, repaint %.2f s\n"
      "  filter: %.2f s, repaint %.2f s\n"
      "  undo back to the paragraph: %.2f s, repaint %.2f s\n",
      append.change, append.repaint, filterParagraph.change, filterParagraph.repaint,
      undoParagraph.change, undoParagraph.repaint);
}

}  // namespace
}  // namespace haoduan
