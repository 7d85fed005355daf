#include "app/segment_box.h"

#include <gtest/gtest.h>

#include "app/segment_menu.h"
#include "app/window_jobs.h"
#include "numbers/segment_facts.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

TEST(SegmentBox, AnyWhiteSpaceSeparatesAndOnlySegmentsCount) {
  const Text wide = gbk("\u3000");
  struct Case {
    Text box;
    std::vector<std::string> segments;
    size_t others;
    std::string first;  // UTF-8
  } cases[] = {
      {"", {}, 0, ""},
      {" \r\n\t ", {}, 0, ""},
      {"1300571 1300572 ", {"1300571", "1300572"}, 0, ""},
      {"1300571\r\n1300572\n1300573\r1300574\t1300575\v1300576\f",
       {"1300571", "1300572", "1300573", "1300574", "1300575", "1300576"},
       0,
       ""},
      {"1300571" + wide + "1300572" + wide, {"1300571", "1300572"}, 0, ""},
      // Glued, short, long, outside 13x..19x, words: counted, never written.
      {"13905711534185 12345 1200000 2000000 abc 1999999", {"1999999"}, 5, "13905711534185"},
      {gbk("号段：1300571 1300571"), {"1300571"}, 1, "号段：1300571"},
      // 、 is no separator (only the full-width space is).
      {gbk("啊\xE3\x80\x81") + "1300571", {}, 1, "啊、1300571"},
      // Full-width digits, as Chinese input methods type them, alone or mixed
      // with ASCII ones: the segment, in ASCII.
      {gbk("１３００５７１\u3000１3０0５7２\r\n1300573"), {"1300571", "1300572", "1300573"}, 0, ""},
      // Full-width digits of the wrong length are shown as typed.
      {gbk("１３００５７ 1300571 １３００５７１１"), {"1300571"}, 2, "１３００５７"},
      // A lone lead byte at the end (a character cut short) is a token of its own.
      {"1300571 \xA3", {"1300571"}, 1, "?"},
      {"1300571\xA3", {}, 1, "1300571?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gbkToUtf8(c.box));
    const BoxSegments got = readSegmentBox(c.box);
    EXPECT_EQ(got.segments, c.segments);
    EXPECT_EQ(got.others, c.others);
    EXPECT_EQ(gbkToUtf8(got.firstOther), c.first);
  }
}

// Repeats are counted against the distinct segments, whatever their
// spelling, so a message can say how many numbers would be written twice.
TEST(SegmentBox, RepeatedSegmentsAreCounted) {
  struct Case {
    Text box;
    size_t segments;
    size_t repeated;
  } cases[] = {
      {"", 0, 0},
      {"1300571 1300572", 2, 0},
      {"1300571 1300571 1300571", 3, 2},
      {gbk("1300571 １３００５７１\u30001300572"), 3, 1},
      {"1300000 1999999 1300000 1999999 abc abc", 4, 2},  // other tokens are no repeats
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gbkToUtf8(c.box));
    const BoxSegments got = readSegmentBox(c.box);
    EXPECT_EQ(got.segments.size(), c.segments);
    EXPECT_EQ(got.repeated, c.repeated);
  }
  // A whole province's worth: 500,000 segments, every fifth a repeat of an earlier one.
  Text province;
  for (std::uint32_t i = 0; i < 500000; ++i) {
    province.appendBytes(std::to_string(i % 5 == 4 ? 1300000 + i - 4 : 1300000 + i) + "\n");
  }
  const BoxSegments big = readSegmentBox(province);
  EXPECT_EQ(big.segments.size(), 500000u);
  EXPECT_EQ(big.repeated, 100000u);

  EXPECT_EQ(gbkToUtf8(readSegmentBox("1300571 1300571 1300572 1300572 1300571")
                          .repeatedLine("生成时会重复写出")),
            "其中 3 个号码段重复（生成时会重复写出），可用右键菜单的“去掉重复的号码段”去掉。");
  EXPECT_EQ(readSegmentBox("1300571 1300572").repeatedLine("已重复写出"), "");
}

// The menu's filters read the box as 生成 does: a segment in full-width
// digits is that segment, and is written back in ASCII.
TEST(SegmentBox, TheFiltersTakeFullWidthSegments) {
  const Text box = gbk("１３８０５７１\u30001300571 1380571 １３８０５７");
  std::vector<std::string> tokens;
  for (std::string_view t : boxTokens(box)) tokens.emplace_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"1380571", "1300571", "1380571",
                                              std::string(gbk("１３８０５７"))}));
  const SegmentBoxEdit mobile = keepCarrier(box, MenuCarrier::mobile);
  EXPECT_EQ(mobile.text, "1380571 1380571 ");
  EXPECT_EQ(mobile.removed, 2u);
  EXPECT_EQ(removeDuplicateSegments(box).text,
            "1380571 1300571 " + std::string(gbk("１３８０５７")) + " ");
  SegmentBoxEdit kept;
  ASSERT_TRUE(keepPrefixes(box, Text("130"), &kept).ok());
  EXPECT_EQ(kept.text, "1300571 ");
}

TEST(SegmentBox, AFullWidthSpaceOnlyWhereItIsACharacter) {
  // 啊 is B0 A1 and 、 is A1 A2: the bytes A1 A1 stand side by side below,
  // but no character of the text is the full-width space.
  const Text text = "\xB0\xA1\xA1\xA2" + Text("1300571");  // 啊 、 1300571
  EXPECT_EQ(boxTokens(text).size(), 1u);
  const Text spaced = "\xB0\xA1\xA1\xA1" + Text("1300571");  // 啊, full-width space, 1300571
  EXPECT_EQ(readSegmentBox(spaced).segments, (SegmentList{"1300571"}));
}

TEST(SegmentBox, ALongTokenIsShownCutBetweenCharacters) {
  const BoxSegments got = readSegmentBox(gbk(std::string(39, 'x') + "号码段"));
  EXPECT_EQ(gbkToUtf8(got.firstOther), std::string(39, 'x') + "号…（共 48 字节）");
  EXPECT_EQ(gbkToUtf8(got.othersLine("没有写出")),
            "另有 1 项不是 7 位的手机号码段（13x 到 19x），没有写出，第一项是“" +
                std::string(39, 'x') + "号…（共 48 字节）”。");
  // A control character in the box is shown as '?'.
  EXPECT_EQ(gbkToUtf8(readSegmentBox("x\x1b[31m").firstOther), "x?[31m");
  EXPECT_EQ(readSegmentBox("1300571").othersLine("没有写出"), "");
}

TEST(SegmentBox, AnAppendNeedsASpaceOnlyAfterAToken) {
  struct Case {
    Text box;
    bool space;
  } cases[] = {
      {"", false},
      {"1300571 ", false},
      {"1300571\r\n", false},
      {"1300571\t", false},
      {"1300571", true},
      {"abc", true},
      {gbk("号"), true},
      {gbk("号\u3000"), false},
      {"\xB0\xA1\xA1\xA1", false},  // ends in the full-width space
      {"\xA1\xA1\xA1\xA2", true},   // ends in 、, whose first byte follows a space's A1 A1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gbkToUtf8(c.box));
    EXPECT_EQ(appendNeedsSpace(c.box), c.space);
  }
  for (char16_t c : {u' ', u'\t', u'\r', u'\n', u'\u3000', u'\u2029'}) {
    EXPECT_FALSE(appendNeedsSpace(c));
  }
  EXPECT_FALSE(appendNeedsSpace(char16_t{0}));  // an empty box
  for (char16_t c : {u'1', u'a', u'\u53f7'}) EXPECT_TRUE(appendNeedsSpace(c));
}

TEST(SegmentFacts, MobileSegmentsAndTheCountMessage) {
  for (const char* yes : {"1300000", "1380571", "1999999"}) EXPECT_TRUE(isMobileSegment(yes));
  for (const char* no : {"", "130057", "13005711", "1299999", "2000000", "13O0571", "+300571"}) {
    EXPECT_FALSE(isMobileSegment(no)) << no;
  }
  EXPECT_EQ(gbkToUtf8(numbersToGenerateText(0)), "可以生成：0个号码！");
  EXPECT_EQ(gbkToUtf8(numbersToGenerateText(517258)), "可以生成：5172580000个号码！");
}

// The menu's greying, the same in both windows.
TEST(SegmentsMenuModel, FiltersWaitForJobsAndTextEditsForTheBox) {
  const auto enabled = [](const MenuContext& c) {
    std::map<std::string, bool> out;
    for (const MenuEntry& e : segmentsMenuEntries(c)) {
      if (e.kind == MenuEntry::Kind::item || e.kind == MenuEntry::Kind::submenu) {
        out[e.objectName] = e.enabled;
      }
    }
    return out;
  };
  MenuContext idle;
  idle.boxEmpty = false;
  idle.hasSelection = true;
  idle.canUndo = true;
  idle.canPaste = true;
  auto e = enabled(idle);
  for (const char* name :
       {"undoAction", "cutAction", "copyAction", "pasteAction", "deleteAction", "selectAllAction",
        "keepCarrierAction", "keepMobileAction", "removeDuplicatesAction", "keepPrefixesAction",
        "lookupAction", "segmentDataAction", "aboutAction"}) {
    EXPECT_TRUE(e[name]) << name;
  }
  MenuContext busy = idle;
  busy.jobsRunning = true;
  e = enabled(busy);
  for (const char* name :
       {"keepCarrierAction", "keepVirtualAction", "removeDuplicatesAction", "keepPrefixesAction"}) {
    EXPECT_FALSE(e[name]) << name;
  }
  EXPECT_TRUE(e["copyAction"]);
  EXPECT_TRUE(e["lookupAction"]);
  MenuContext empty;
  e = enabled(empty);
  for (const char* name :
       {"keepCarrierAction", "removeDuplicatesAction", "selectAllAction", "cutAction"}) {
    EXPECT_FALSE(e[name]) << name;
  }
  EXPECT_TRUE(e["aboutAction"]);
  // A stop is offered only while such a job runs.
  struct StopCase {
    bool harvest, generation;
  } stops[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const StopCase& c : stops) {
    MenuContext running = idle;
    running.jobsRunning = c.harvest || c.generation;
    running.harvestRunning = c.harvest;
    running.generationRunning = c.generation;
    e = enabled(running);
    EXPECT_EQ(e["stopHarvestAction"], c.harvest);
    EXPECT_EQ(e["stopGenerationAction"], c.generation);
  }
  // Every item has an access letter, and no two share one.
  std::map<char, int> letters;
  for (const MenuEntry& m : segmentsMenuEntries(idle)) {
    if (m.kind != MenuEntry::Kind::item && m.kind != MenuEntry::Kind::submenu) continue;
    EXPECT_NE(m.accessKey, 0) << m.objectName;
    ++letters[m.accessKey];
  }
  for (const auto& [letter, n] : letters) EXPECT_EQ(n, 1) << letter;
}

// One rule for "a job is running": a harvest or generation routine still
// going, or the generation guard still up.
TEST(WindowJobsRule, AnyJobOrTheGuardCounts) {
  SharedState state;
  WindowJobs jobs(state);
  EXPECT_FALSE(jobs.anyRunning());
  state.generationBusy = true;
  EXPECT_TRUE(jobs.anyRunning());
  state.generationBusy = false;
  EXPECT_FALSE(jobs.anyRunning());
}

}  // namespace
}  // namespace haoduan
