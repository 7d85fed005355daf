#include "regex/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"

namespace haoduan {
namespace {

const char* const kRegionPattern =
    "<p><span>(.*?)\xef\xbc\x9a</span></p>|<a href=\"/haoduan/(.*?)/\" target=\"_blank\"><font "
    "color=\"\">(.*?)</font></a>";
const char* const kPrefixLinkPattern = "/haoduan/\\d+/.*?.htm";
constexpr char kSegmentLinkPattern[] = "/haoduan/.*?/(\\d+).htm";

// Patterns and subjects below are written in UTF-8 and handed over as GBK.
std::vector<Text> allMatches(const std::string& pattern, const std::string& subject,
                             bool caseSensitive = false, bool multiLine = true,
                             bool global = true) {
  RegexMatcher m;
  EXPECT_TRUE(m.create(gbk(pattern), gbk(subject), caseSensitive, multiLine, global));
  std::vector<Text> out;
  for (int i = 1; i <= m.matchCount(); ++i) out.push_back(m.matchText(i));
  return out;
}

TEST(RegexMatcherTest, RegionPatternGivesHeadingsAndLinksInSeparateGroups) {
  RegexMatcher m;
  ASSERT_TRUE(
      m.create(gbk(kRegionPattern), gbk("<p><span>直辖市：</span></p>\r\n"
                                        "<a href=\"/haoduan/beijing/\" target=\"_blank\"><font "
                                        "color=\"\">北京</font></a>")));
  ASSERT_EQ(m.matchCount(), 2);
  EXPECT_EQ(m.subMatchText(1, 1), gbk("直辖市"));
  EXPECT_EQ(m.subMatchText(1, 2), "");
  EXPECT_EQ(m.subMatchText(1, 3), "");
  EXPECT_EQ(m.subMatchText(2, 1), "");
  EXPECT_EQ(m.subMatchText(2, 2), "beijing");
  EXPECT_EQ(m.subMatchText(2, 3), gbk("北京"));
  EXPECT_EQ(m.matchText(1), gbk("<p><span>直辖市：</span></p>"));
  // Out of range on either index reads as the empty text.
  EXPECT_EQ(m.matchText(0), "");
  EXPECT_EQ(m.matchText(3), "");
  EXPECT_EQ(m.subMatchText(1, 4), "");
  EXPECT_EQ(m.subMatchText(1, 0), "");
  EXPECT_EQ(m.subMatchText(3, 1), "");
  EXPECT_EQ(m.subMatchText(-1, 1), "");
}

TEST(RegexMatcherTest, MatchTable) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string subject;
    std::vector<std::string> expected;  // match texts, UTF-8
  };
  const std::vector<Case> cases = {
      {"case ignored by default", kPrefixLinkPattern, "/HAODUAN/139/x.htm", {"/HAODUAN/139/x.htm"}},
      {"dot stops at line feed", kPrefixLinkPattern, "/haoduan/139/x\n.htm", {}},
      {"dot is any character", kPrefixLinkPattern, "/haoduan/139/x-htm", {"/haoduan/139/x-htm"}},
      {"lazy, no overlap, text order",
       kSegmentLinkPattern,
       "/haoduan/139/1390571.htm /haoduan/139/1390572.htm",
       {"/haoduan/139/1390571.htm", "/haoduan/139/1390572.htm"}},
      {"digit class is ASCII only", "\\d+", "１２３ 45", {"45"}},
      {"full-width colon is one character", "(.)：", "省市：", {"市："}},
      {"dot takes a CR but not an LF", ".+", "ab\r\ncd", {"ab\r", "cd"}},
      {"leftmost alternative wins", "ab|abc", "abc", {"ab"}},
      {"empty matches step one character", "x*", "axb", {"", "x", "", ""}},
      {"empty match is not retried non-empty", "|b", "b", {"", ""}},
      {"empty matches step over a whole character", "x*", "中文", {"", "", ""}},
      {"multi-line anchors at LF and CR", "^\\w+$", "ab\r\ncd\nef", {"ab", "cd", "ef"}},
      {"anchors inside a class stay literal", "[$^]+", "a$^b", {"$^"}},
      {"unset back-reference matches empty", "(a)?\\1b", "b", {"b"}},
      {"empty subject", kSegmentLinkPattern, "", {}},
      {"empty subject, region pattern", kRegionPattern, "", {}},
      {"empty subject, empty-matching pattern", "x*", "", {""}},
  };
  for (const Case& c : cases) {
    std::vector<Text> expected;
    for (const auto& e : c.expected) expected.push_back(gbk(e));
    EXPECT_EQ(allMatches(c.pattern, c.subject), expected) << c.name;
  }
}

TEST(RegexMatcherTest, OptionsChangeTheRun) {
  EXPECT_TRUE(allMatches("ABC", "abc ABC", true).size() == 1);
  EXPECT_EQ(allMatches("ABC", "abc ABC", false).size(), 2u);
  // Without multi-line, "^" is the start of the subject and "$" its very end.
  EXPECT_TRUE(allMatches("^ab", "x\nab", false, false).empty());
  EXPECT_TRUE(allMatches("ab$", "ab\n", false, false).empty());
  EXPECT_EQ(allMatches("ab$", "x\nab", false, false).size(), 1u);
  // Without global, only the first match.
  EXPECT_EQ(allMatches("\\d", "1 2 3", false, true, false), std::vector<Text>{"1"});
}

TEST(RegexMatcherTest, RejectedPatternAndSecondRun) {
  RegexMatcher m;
  EXPECT_EQ(m.matchCount(), 0);
  ASSERT_TRUE(m.create("(\\d)", "1 2"));
  EXPECT_EQ(m.matchCount(), 2);

  EXPECT_FALSE(m.create("(unbalanced", "unbalanced"));
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_EQ(m.matchText(1), "");
  EXPECT_EQ(m.subMatchText(1, 1), "");

  ASSERT_TRUE(m.create("(\\d)", "1 2"));
  ASSERT_TRUE(m.create("(\\d)", "no digits"));
  EXPECT_EQ(m.matchCount(), 0);
  EXPECT_EQ(m.subMatchText(1, 1), "");
}

TEST(RegexMatcherTest, QuoteEscapeTurnsMarkerIntoQuote) {
  RegexMatcher m;
  ASSERT_TRUE(m.create(gbk("a=#引号(\\w+)#引号"), "a=\"v\"", false, true, true, true));
  ASSERT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.subMatchText(1, 1), "v");
  // Without the option the marker is matched as written.
  ASSERT_TRUE(m.create(gbk("#引号"), gbk("\"#引号")));
  EXPECT_EQ(m.matchCount(), 1);
}

TEST(RegexMatcherTest, MatchesComeBackAsGbk) {
  RegexMatcher m;
  ASSERT_TRUE(m.create(gbk("(全部),"), gbk("全部,北京")));
  ASSERT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.subMatchText(1, 1), "\xC8\xAB\xB2\xBF");
  EXPECT_EQ(m.matchText(1), "\xC8\xAB\xB2\xBF,");
}

// A pattern that backtracks catastrophically must end the run at the engine's
// limit and keep the matches found before it, not hang or crash.
TEST(RegexMatcherTest, CatastrophicBacktrackingEndsTheRun) {
  RegexMatcher m;
  // The "y" after the run of x's keeps the engine from ruling the run out at
  // once; the later "xxy" is never reached because the run stops at the limit.
  const Text subject("xxy " + std::string(200, 'x') + " y xxy");
  EXPECT_TRUE(m.create("(x+x+)+y", subject));
  ASSERT_EQ(m.matchCount(), 1);
  EXPECT_EQ(m.matchText(1), "xxy");
  EXPECT_TRUE(m.limitHit());

  // The next run starts afresh.
  EXPECT_TRUE(m.create("(x+x+)+y", "xxy"));
  EXPECT_FALSE(m.limitHit());
  EXPECT_FALSE(m.create("(", "xxy"));
  EXPECT_FALSE(m.limitHit());
}

// A prefix page with one multi-megabyte line of unclosed links: the run stops
// at the limit with the segments of the lines before it, and says so, instead
// of passing a short list off as the whole page.
TEST(RegexMatcherTest, RunCutShortByALimitSaysSo) {
  std::string page;
  for (int i = 0; i < 5; ++i) page += "/haoduan/139/" + std::to_string(1390000 + i) + ".htm\r\n";
  std::string line;
  while (line.size() < (4u << 20)) line += "/haoduan/139/";
  page += line + "\r\n";
  for (int i = 5; i < 10; ++i) page += "/haoduan/139/" + std::to_string(1390000 + i) + ".htm\r\n";

  RegexMatcher m;
  EXPECT_TRUE(m.create(kSegmentLinkPattern, Text(page)));
  EXPECT_TRUE(m.limitHit());
  ASSERT_EQ(m.matchCount(), 5);
  EXPECT_EQ(m.subMatchText(5, 1), "1390004");

  // The same page without the hostile line is searched to the end.
  std::string clean;
  for (int i = 0; i < 10; ++i) clean += "/haoduan/139/" + std::to_string(1390000 + i) + ".htm\r\n";
  EXPECT_TRUE(m.create(kSegmentLinkPattern, Text(clean)));
  EXPECT_FALSE(m.limitHit());
  EXPECT_EQ(m.matchCount(), 10);
}

TEST(RegexMatcherTest, HugeHostileSubjectEnds) {
  // One 1 MB line of unclosed links: every lazy scan runs to the end of the line.
  std::string line;
  while (line.size() < (1u << 20)) line += "<a href=\"/haoduan/";
  RegexMatcher m;
  EXPECT_TRUE(m.create(gbk(kRegionPattern), Text(line)));
  EXPECT_EQ(m.matchCount(), 0);

  // Deep recursion: a repeated group over a long run outgrows the JIT stack.
  const Text deep(std::string(300000, 'a') + "c");
  EXPECT_TRUE(m.create("(?:a|b)*c", deep));
  EXPECT_LE(m.matchCount(), 1);
  if (m.matchCount() == 1) {
    EXPECT_EQ(m.matchText(1), deep);
  } else {
    EXPECT_TRUE(m.limitHit());
  }
}

TEST(RegexMatcherTest, ManyMatchesOnABigPage) {
  std::string page;
  for (int i = 0; i < 400; ++i) {
    page +=
        "<li><a href=\"/haoduan/139/" + std::to_string(1390000 + i) + ".htm\">号段</a></li>\r\n";
    page += std::string(200, ' ') + "说明文字\r\n";
  }
  RegexMatcher m;
  ASSERT_TRUE(m.create(gbk(kSegmentLinkPattern), gbk(page)));
  ASSERT_EQ(m.matchCount(), 400);
  EXPECT_FALSE(m.limitHit());
  EXPECT_EQ(m.subMatchText(1, 1), "1390000");
  EXPECT_EQ(m.subMatchText(400, 1), "1390399");
}

}  // namespace
}  // namespace haoduan
