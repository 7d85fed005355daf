// 编辑框2 as users fill it, through the real Win32 controls under wine: keys
// and Ctrl+V come as the keyboard gives them (SendInput), to the control
// with the focus; then 生成 or 获取号码段, the file read back and the message
// box's text.
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_site.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"
#include "win32/main_window.h"
#include "win32/short_lines.h"
#include "win32/window_fixture.h"

namespace haoduan {
namespace {

INPUT key(WORD vk, WORD unit, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = unit;
  in.ki.dwFlags = flags;
  return in;
}

class SegmentBox : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    std::string folder = dir_.path();
    for (char& c : folder) {
      if (c == '/') c = '\\';
    }
    window_->setFolderChooser([folder](HWND, const std::wstring&) { return utf8ToWide(folder); });
    click(Control::chooseButton);
  }
  HWND edit() const { return window_->control(Control::segmentsEdit); }

  // 编辑框2 empty, in front, with the keyboard focus.
  void focusEmptyBox() {
    window_->setEditText(EditBox::segments, "");
    SetForegroundWindow(window_->handle());
    SetFocus(edit());
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit(); }, std::chrono::seconds(5)));
  }
  void send(std::vector<INPUT> keys) {
    ASSERT_EQ(SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)), keys.size());
    pumpFor(std::chrono::milliseconds(200));
  }
  // Typed key by key.
  void type(const std::wstring& text) {
    std::vector<INPUT> keys;
    for (wchar_t c : text) {
      keys.push_back(key(0, c, KEYEVENTF_UNICODE));
      keys.push_back(key(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    send(keys);
  }
  // Through the clipboard, as from a spreadsheet column.
  void paste(const std::wstring& text) {
    ASSERT_TRUE(test::putOnClipboard(window_->handle(), text));
    send({key(VK_CONTROL, 0, 0), key('V', 0, 0), key('V', 0, KEYEVENTF_KEYUP),
          key(VK_CONTROL, 0, KEYEVENTF_KEYUP)});
  }
  // The next message box's text, once the job that showed it has ended.
  std::string nextMessage() {
    const size_t before = messages_.size();
    if (!pumpUntil([&] { return messages_.size() > before && !window_->jobsRunning(); },
                   std::chrono::seconds(60))) {
      return "(no message)";
    }
    return wideToUtf8(messages_[before]);
  }

  test::TempDir dir_;
};

// What 生成 writes and says for the box as the user filled it.
TEST_F(SegmentBox, GenerationWritesOnlyTheSegmentsOfTheBox) {
  const std::string file = dir_.path() + "/直辖市_全部.txt";
  struct Case {
    const char* name;
    std::wstring pasted;
    std::wstring typed;
    std::vector<std::string> written;
    const char* secondLine;  // of the message
    const char* lastLine;
  } cases[] = {
      {"one per line",
       L"1300571\r\n1300572\r\n",
       L"",
       {"1300571", "1300572"},
       "已写出 2 个号码段（20000 个号码）：",
       nullptr},
      {"garbage",
       L"",
       L"abc 12345 1300571",
       {"1300571"},
       "已写出 1 个号码段（10000 个号码）：",
       "另有 2 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“abc”。"},
      {"empty", L"", L"", {}, "没有写出号码段：号码段框是空的。", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(test::pathOf(file));
    focusEmptyBox();
    if (!c.pasted.empty()) paste(c.pasted);
    if (!c.typed.empty()) type(c.typed);
    EXPECT_EQ(test::textOf(edit()), c.pasted + c.typed);
    click(Control::generateButton);
    const std::string message = nextMessage();
    EXPECT_EQ(message.rfind(std::string("写出完毕！\n") + c.secondLine, 0), 0u) << message;
    if (c.lastLine) {
      EXPECT_EQ(message.substr(message.rfind('\n') + 1), c.lastLine) << message;
    }
    EXPECT_TRUE(test::readFile(file) == test::referenceBlocks(c.written));
    EXPECT_TRUE(std::filesystem::exists(test::pathOf(file)));
  }
}

// A list pasted as one long line goes in as short lines, continuing the
// caret's line, and one undo takes the paste back.
TEST_F(SegmentBox, PasteComesInShortLines) {
  focusEmptyBox();
  // Set rather than typed: the control's undo joins typing and a paste right
  // after it into one edit.
  window_->setEditText(EditBox::segments, "1390571 1390572 ");
  SendMessageW(edit(), EM_SETSEL, 16, 16);
  std::wstring list;
  for (int i = 0; i < 25; ++i) list += std::to_wstring(1300000 + i) + L" ";
  paste(list);
  const std::string box = window_->editText(EditBox::segments).bytes();
  EXPECT_EQ(box, "1390571 1390572 " + win32::shortLines(wideToGbk(list), 2));
  EXPECT_EQ(SendMessageW(edit(), EM_GETLINECOUNT, 0, 0), 3);
  send({key(VK_CONTROL, 0, 0), key('Z', 0, 0), key('Z', 0, KEYEVENTF_KEYUP),
        key(VK_CONTROL, 0, KEYEVENTF_KEYUP)});
  EXPECT_EQ(window_->editText(EditBox::segments), "1390571 1390572 ");
  // 粘贴 in the menu does the same; text GBK cannot spell goes in unchanged.
  paste(L"1300000 😀 ");
  EXPECT_EQ(test::textOf(edit()), L"1390571 1390572 1300000 😀 ");
  SendMessageW(edit(), EM_SETSEL, 0, -1);
  window_->runSegmentsMenuItem(MenuAction::paste);
  EXPECT_EQ(test::textOf(edit()), L"1300000 😀 ");
}

// Typed, then harvested: the harvest's segments never glue onto the typed
// one; its lines continue the typed line.
TEST_F(SegmentBox, HarvestAfterTypingKeepsTheTypedSegmentApart) {
  test::FixtureSite site;
  test::addHangzhou(site);
  window_->setSiteRoot(Text(site.root()));
  chooseCity("浙江省", "杭州");
  focusEmptyBox();
  type(L"1390571");
  click(Control::fetchButton);
  // 1390571 is Hangzhou's too, and the fixture lists three segments twice.
  EXPECT_EQ(nextMessage(),
            "可以生成：100000个号码！\n其中 4 "
            "个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。");
  // Ten segments on the line: the line ends where the harvest's last space was.
  std::string expected = "1390571 " + std::string(test::kHangzhouSegments);
  expected.replace(expected.size() - 1, 1, "\r\n");
  EXPECT_EQ(window_->editText(EditBox::segments), expected);
  // A box that ends in white space (here a line break) gets no space first.
  window_->appendSegments("1300574 ");
  EXPECT_EQ(window_->editText(EditBox::segments), expected + "1300574 ");
}

// 生成 clicked while a harvest of every city is held between two cities:
// the file gets the whole segments the box held at that moment.
TEST_F(SegmentBox, GenerationDuringAHarvestWritesWholeSegments) {
  test::FixtureSite site;
  const char* slugs[] = {"beijing", "shanghai", "tianjin", "chongqing"};
  for (int i = 0; i < 4; ++i) {
    const std::string prefix = "13" + std::to_string(i);
    site.page(std::string("/haoduan/") + slugs[i] + "/",
              "<li><a href=\"/haoduan/" + prefix + "/" + slugs[i] + ".htm\">x</a></li>");
    std::string links;
    for (int k = 0; k < 3; ++k) {
      const std::string seg = prefix + "000" + std::to_string(k);
      links += "<li><a href=\"/haoduan/" + prefix + "/" + seg + ".htm\">" + seg + "</a></li>";
    }
    site.page("//haoduan/" + prefix + "/" + slugs[i] + ".htm", links);
  }
  site.hold("/haoduan/shanghai/");
  window_->setSiteRoot(Text(site.root()));
  click(Control::fetchButton);  // 直辖市, 全部,
  ASSERT_TRUE(pumpUntil([&] { return site.holding(); }, std::chrono::seconds(30)));
  EXPECT_EQ(window_->editText(EditBox::segments), "1300000 1300001 1300002 ");
  click(Control::generateButton);
  ASSERT_TRUE(pumpUntil([&] { return !messages_.empty() && !state_.generationBusy; },
                        std::chrono::seconds(60)));
  EXPECT_EQ(wideToUtf8(messages_[0]).rfind("写出完毕！", 0), 0u) << wideToUtf8(messages_[0]);
  site.release();
  ASSERT_TRUE(pumpUntil([&] { return messages_.size() >= 2 && !window_->jobsRunning(); },
                        std::chrono::seconds(60)));
  const std::string written = test::readFile(dir_.path() + "/直辖市_全部.txt");
  EXPECT_TRUE(written == test::referenceBlocks({"1300000", "1300001", "1300002"}));
}

// A harvest long enough to break into lines writes the same file as the
// same segments separated by spaces.
TEST_F(SegmentBox, SegmentsInShortLinesWriteTheSameBytes) {
  test::FixtureSite site;
  std::string city = "<li><a href=\"/haoduan/139/hangzhou.htm\">139</a></li>";
  std::string page;
  std::vector<std::string> segments;
  for (int i = 0; i < 25; ++i) {
    const std::string seg = "13905" + std::to_string(10 + i);
    segments.push_back(seg);
    page += "<li><a href=\"/haoduan/139/" + seg + ".htm\">" + seg + "</a></li>";
  }
  site.page("/haoduan/hangzhou/", city);
  site.page("//haoduan/139/hangzhou.htm", page);
  window_->setSiteRoot(Text(site.root()));
  chooseCity("浙江省", "杭州");
  click(Control::fetchButton);
  EXPECT_EQ(nextMessage(), "可以生成：250000个号码！");
  EXPECT_EQ(SendMessageW(edit(), EM_GETLINECOUNT, 0, 0), 3);
  click(Control::generateButton);
  EXPECT_EQ(nextMessage().rfind("写出完毕！\n已写出 25 个号码段（250000 个号码）：", 0), 0u);
  EXPECT_TRUE(test::readFile(dir_.path() + "/浙江省_杭州.txt") == test::referenceBlocks(segments));
}

}  // namespace
}  // namespace haoduan
