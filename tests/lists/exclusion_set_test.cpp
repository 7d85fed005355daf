#include "lists/exclusion_set.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace haoduan {
namespace {

std::vector<int> excludedOf(const ExclusionSet& set, std::uint32_t segment) {
  std::vector<int> out;
  const SuffixBits* bits = set.of(segment);
  if (bits == nullptr) return out;
  for (int i = 0; i < 10000; ++i) {
    if (bits->test(static_cast<size_t>(i))) out.push_back(i);
  }
  return out;
}

TEST(ExclusionSet, AnEntryLeavesOutEveryNumberItBegins) {
  ExclusionSet set;
  set.add(parseNumber("13800001234"));
  set.add(parseNumber("1380000567"));  // 5670 .. 5679
  set.add(parseNumber("138000099"));   // 9900 .. 9999
  set.add(parseNumber("1390000"));     // the whole segment
  EXPECT_EQ(set.entries(), 4);
  EXPECT_EQ(set.segmentsTouched(), 2);
  std::vector<int> want = {1234};
  for (int i = 5670; i <= 5679; ++i) want.push_back(i);
  for (int i = 9900; i <= 9999; ++i) want.push_back(i);
  EXPECT_EQ(excludedOf(set, 1380000), want);
  EXPECT_EQ(excludedOf(set, 1390000).size(), 10000u);
  EXPECT_EQ(set.of(1380001), nullptr);
}

// The same file in any chunking gives the same set and the same line count.
TEST(ExclusionSet, ReaderTakesLinesSplitAnywhere) {
  const std::string file =
      "\xEF\xBB\xBF"
      "13800001234\r\n"
      "\n"
      "  +86 138-0000-1235  \r\n"
      "\t\r\n"
      "8613800001236";
  // The same lines from an old Mac, ended by CR alone.
  const std::string mac =
      "\xEF\xBB\xBF"
      "13800001234\r"
      "\r"
      "  +86 138-0000-1235  \r"
      "\t\r"
      "8613800001236";
  for (const std::string& text : {file, mac}) {
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{5}, text.size()}) {
      SCOPED_TRACE(chunk);
      ExclusionSet set;
      ExclusionReader reader(set);
      for (size_t at = 0; at < text.size(); at += chunk) {
        ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, chunk)));
      }
      ASSERT_TRUE(reader.finish()) << reader.status().reason();
      EXPECT_EQ(excludedOf(set, 1380000), (std::vector<int>{1234, 1235, 1236}));
      EXPECT_EQ(set.entries(), 3);
      EXPECT_EQ(reader.lines(), 5);
    }
  }
}

TEST(ExclusionSet, ReaderStopsAtTheFirstLineThatIsNotANumber) {
  const struct {
    std::string file;
    const char* problem;
  } cases[] = {
      {"13800001234\n号码\n13800001235\n", "第 2 行不是号码：号码里不能有汉字或全角字符"},
      {"13800001234\n138000\n", "第 2 行不是号码：有 6 位数字，号码应为 7 到 11 位"},
      {"13800001234,张三\n", "第 1 行不是号码：号码里不能有“,”"},
      {"\n\n23800001234", "第 3 行不是号码：不是手机号码：手机号码以 1 开头"},
      {"13800001234\n" + std::string(100000, '1') + "\n", "第 2 行太长，不是号码"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    ExclusionSet set;
    ExclusionReader reader(set);
    const bool fed = reader.feed(c.file);
    const bool finished = reader.finish();
    EXPECT_FALSE(fed && finished);
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.status().kind(), Status::Kind::invalidArgument);
    EXPECT_EQ(reader.status().reason(), c.problem);
  }
}

}  // namespace
}  // namespace haoduan
