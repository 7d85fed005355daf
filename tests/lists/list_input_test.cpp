// How the lists users give are cut up: the lines of a file, the items of an
// option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/line_reader.h"
#include "lists/list_items.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

std::vector<std::string> linesOf(const std::string& input, size_t chunk) {
  std::vector<std::string> lines;
  LineReader reader;
  const auto take = [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  };
  for (size_t at = 0; at < input.size(); at += chunk) {
    EXPECT_TRUE(reader.feed(std::string_view(input).substr(at, chunk), take));
  }
  EXPECT_TRUE(reader.finish(take));
  return lines;
}

// The same lines wherever the chunks end.
TEST(LineReader, LinesDoNotDependOnTheChunks) {
  const std::string longLine(100000, '7');
  const std::string cut(LineReader::kLongestLine + 1, '7');
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\nb", {"a", "b"}},  // no line break at the end
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},                       // old Mac line ends
      {"a\r\r\nb\n\r", {"a", "", "b", ""}},         // CR, CR LF, LF, CR
      {"1\n" + longLine + "\n2", {"1", cut, "2"}},  // cut, never held whole
      {longLine, {cut}},
      {std::string(LineReader::kLongestLine, '7') + "\n",
       {std::string(LineReader::kLongestLine, '7')}},
  };
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{4096}, c.input.size() + 1}) {
      SCOPED_TRACE(std::to_string(c.input.size()) + " bytes in chunks of " + std::to_string(chunk));
      EXPECT_EQ(linesOf(c.input, chunk), c.lines);
    }
  }
}

TEST(LineReader, AFalseFromTheCallerStopsTheReading) {
  LineReader reader;
  std::vector<std::string> seen;
  const auto untilB = [&](std::string_view line) {
    seen.emplace_back(line);
    return line != "b";
  };
  EXPECT_FALSE(reader.feed("a\nb\nc\n", untilB));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(ListItems, EverySeparatorTrimmedAndBlanksDropped) {
  const struct {
    const char* list;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {" , ，、", {}},
      {"139", {"139"}},
      {"139, 188，150、 移动 ", {"139", "188", "150", "移动"}},
      {"　中国移动　,cmcc", {"中国移动", "cmcc"}},  // full-width spaces
      {"a b,c", {"a b", "c"}},                      // a space inside stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<std::string> got;
    for (const Text& item : listItems(gbk(c.list))) got.push_back(gbkToUtf8(item));
    EXPECT_EQ(got, c.items);
  }
}

}  // namespace
}  // namespace haoduan
