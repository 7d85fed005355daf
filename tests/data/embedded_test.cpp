/*
 * Checks the embedded number template and region page byte for byte: their sizes, CR LF line
 * structure, GBK encoding, the layout of every block and what the region pattern takes from the
 * page. linesOf splits both resources into the lines the later tests walk, and the last test runs
 * regionPattern over regionPageText.
 */
#include "data/embedded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "regex/regex_matcher.h"
#include "support/number_template.h"
#include "region/region_directory.h"
#include "text/encoding.h"
#include "text/text.h"

namespace haoduan {
namespace {

// Splits only at CR LF, so a bare LF stays inside a line; the text after the last pair, even when
// empty, becomes the last line, so there is always one line more than there are pairs.
std::vector<std::string> linesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t crlf = bytes.find("\r\n", from);
    if (crlf == std::string_view::npos) {
      lines.emplace_back(bytes.substr(from));
      return lines;
    }
    lines.emplace_back(bytes.substr(from, crlf - from));
    from = crlf + 2;
  }
}

TEST(EmbeddedTest, NumberTemplate) {
  const std::string_view t = numberTemplate();
  // 10000 lines of five bytes with 9999 CR LF between them: 50000 + 19998 = 69998, so the last
  // line has no line end.
  EXPECT_EQ(t.size(), 69998u);
  const auto lines = linesOf(t);
  ASSERT_EQ(lines.size(), 10000u);
  EXPECT_EQ(lines.front(), "&0000");
  EXPECT_EQ(lines.back(), "&9999");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    char expected[24];
    // %04zu pads the index to four digits, so index 7 expects "&0007".
    std::snprintf(expected, sizeof expected, "&%04zu", i);
    ASSERT_EQ(lines[i], expected) << "line " << i + 1;
  }
}

TEST(EmbeddedTest, RegionPageBytes) {
  const std::string_view page = regionPage();
  EXPECT_EQ(page.size(), 34922u);
  EXPECT_EQ(page.find('\0'), std::string_view::npos);
  // Every LF belongs to a CR LF pair, and the cut last entry has no line end.
  std::size_t lf = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\n') {
      ++lf;
      ASSERT_TRUE(i > 0 && page[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  // 525 line ends give the 526 lines checked below, the last one being the cut entry.
  EXPECT_EQ(lf, 525u);
  // GBK throughout: it converts to UTF-8 and back unchanged.
  EXPECT_EQ(utf8ToGbk(gbkToUtf8(page)), page);

  const auto lines = linesOf(page);
  ASSERT_EQ(lines.size(), 526u);
  EXPECT_EQ(lines.front(), gbk("<p><span>直辖市：</span></p>"));
  EXPECT_EQ(lines.back(), gbk("\t   \t   <a href=\"/haoduan/zhongwei/\" target=\"_blank\"><font "
                              "color=\"\">中卫</font>"));
}

// Indents and closing lines of every block, line by line.
TEST(EmbeddedTest, RegionPageLayout) {
  const auto lines = linesOf(regionPage());
  const std::string headingStart = "<p><span>";
  const std::string entryStart = "<a href=\"/haoduan/";
  const std::vector<std::string> closing = {"\t   \t   </div>", "      <div class=\"clear\"></div>",
                                            "    </div>", "\t    <div class=\"hd_mar\">"};
  int block = 0;
  std::size_t i = 0;
  while (i < lines.size()) {
    ++block;
    // The first two headings start at the beginning of the line, every later one after six spaces.
    const std::string indent = block <= 2 ? "" : "      ";
    ASSERT_EQ(lines[i].rfind(indent + headingStart, 0), 0u) << "line " << i + 1;
    ASSERT_EQ(lines[i + 1], "      <div class=\"hd_number1\">") << "line " << i + 2;
    i += 2;
    bool first = true;
    while (i < lines.size() && lines[i].find(entryStart) != std::string::npos) {
      // A block's first entry has an indent of its own, different from the entries after it.
      const std::string entryIndent = first ? "\t  \t   " : "\t   \t   ";
      ASSERT_EQ(lines[i].rfind(entryIndent + entryStart, 0), 0u) << "line " << i + 1;
      first = false;
      ++i;
    }
    ASSERT_FALSE(first) << "block " << block << " has no entries";
    // Block 1 is followed directly by the next heading, and the last block ends at the cut entry,
    // so neither is checked for closing lines.
    if (block >= 2 && i < lines.size()) {
      // After the increment, i in the message is the failing line's 1-based number.
      for (const auto& c : closing) ASSERT_EQ(lines[i++], c) << "line " << i;
    }
  }
  EXPECT_EQ(block, 28);
}

TEST(EmbeddedTest, RegionPatternOverThePage) {
  RegexMatcher m;
  ASSERT_TRUE(m.create(regionPattern(), regionPageText()));
  // 390 matches, of which 28 are headings, leave 362 links.
  ASSERT_EQ(m.matchCount(), 390);
  int headings = 0;
  std::vector<Text> slugs;
  for (int i = 1; i <= m.matchCount(); ++i) {
    // Match and group numbers start at 1; group 1 holds a heading's text, groups 2 and 3 a link's
    // parts.
    const bool heading = !m.subMatchText(i, 1).empty();
    // Every match is either a heading or a link, never both.
    EXPECT_NE(heading, !m.subMatchText(i, 2).empty() && !m.subMatchText(i, 3).empty()) << i;
    if (heading) {
      ++headings;
    } else {
      slugs.push_back(m.subMatchText(i, 2));
    }
  }
  EXPECT_EQ(headings, 28);
  EXPECT_EQ(m.subMatchText(1, 1), gbk("直辖市"));
  EXPECT_EQ(m.subMatchText(390, 2), "guyuan");

  // The three grey entries and the cut one are on the page but taken by no match.
  const Text page = regionPageText();
  // Each of these slugs is present in the page text, yet no match's group 2 holds it.
  for (const char* slug : {"quanzhou", "xuchang", "maanshan", "zhongwei"}) {
    EXPECT_NE(page.find(std::string("/haoduan/") + slug + "/"), Text::npos) << slug;
    EXPECT_EQ(std::count(slugs.begin(), slugs.end(), Text(slug)), 0) << slug;
  }
  for (const char* grey : {"quanzhou", "xuchang", "maanshan"}) {
    // The grey entries are told apart by their font colour.
    EXPECT_NE(page.find(std::string("/haoduan/") + grey +
                        "/\" target=\"_blank\"><font color=\"#555555\">"),
              Text::npos)
        << grey;
  }
  // Slugs are unique.
  std::sort(slugs.begin(), slugs.end());
  // After sorting, equal slugs would sit side by side, so adjacent_find finding none means each
  // slug appears once.
  EXPECT_EQ(std::adjacent_find(slugs.begin(), slugs.end()), slugs.end());
}

}  // namespace
}  // namespace haoduan
