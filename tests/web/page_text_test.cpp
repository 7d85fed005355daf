#include "web/page_text.h"

#include <gtest/gtest.h>

namespace haoduan {
namespace {

TEST(PageText, Decoding) {
  const struct {
    Bytes body;
    Text text;
  } cases[] = {
      {Bytes(), Text()},
      {"<a href=\"/haoduan/130/\">130</a>", "<a href=\"/haoduan/130/\">130</a>"},
      {"\xE5\x8F\xB7\xE6\xAE\xB5", "\xBA\xC5\xB6\xCE"},  // 号段
      {Bytes("ab\0cd", 5), "ab"},
      {Bytes("\0ab", 3), ""},
      {"\xE2\x82\xAC", "\x80"},  // the euro sign is one byte in code page 936
      {"a\xFF"
       "b",
       "a?b"},                                     // malformed byte
      {"a\xE5\x8F", "a??"},                        // sequence cut at the end
      {"x\xF0\x9F\x98\x80y", "x?y"},               // a character GBK lacks
      {"\xEF\xBB\xBF<p>", "?<p>"},                 // a byte-order mark is not looked at
      {"\xBA\xC5", "??"},                          // GBK bytes are not detected
      {Bytes("\xE5\x8F\0\xE6\xAE\xB5", 6), "??"},  // NUL inside a broken sequence still ends it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.body));
    EXPECT_EQ(decodePageText(c.body), c.text);
  }
}

TEST(PageText, LargePageInOnePiece) {
  Bytes body;
  for (int i = 0; i < 100000; ++i)
    body +=
        "\xE5\x8F\xB7"
        "1";
  const Text text = decodePageText(body);
  ASSERT_EQ(text.size(), 300000u);
  EXPECT_EQ(text.substr(0, 6),
            "\xBA\xC5"
            "1\xBA\xC5"
            "1");
}

}  // namespace
}  // namespace haoduan
