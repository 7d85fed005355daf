// The rule that breaks 编辑框2's segment text into short lines: only single
// spaces after a full line's last segment change, every other byte stays.
#include "win32/short_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace haoduan::win32 {
namespace {

// n segments from 1300000 on, each followed by a space.
std::string run(int n, int from = 0) {
  std::string text;
  for (int i = from; i < from + n; ++i) text += std::to_string(1300000 + i) + " ";
  return text;
}

TEST(ShortLines, BreaksAfterEveryFullLine) {
  static_assert(kSegmentsPerLine == 10, "the cases below are written for lines of 10");
  struct Case {
    std::string text;
    int onLine;
    std::string expected;
  } cases[] = {
      {"", 0, ""},
      {run(9), 0, run(9)},
      // The last segment's space ends the line too.
      {run(10), 0, run(9) + "1300009\r\n"},
      {run(25), 0, run(9) + "1300009\r\n" + run(9, 10) + "1300019\r\n" + run(5, 20)},
      // Continuing a line that holds 7 already.
      {run(5), 7, run(2) + "1300002\r\n" + run(2, 3)},
      // A line break in the text starts the count again; it is kept as it is.
      {run(5) + "\n" + run(10, 5), 0, run(5) + "\n" + run(9, 5) + "1300014\r\n"},
      {run(5) + "\r\n" + run(5, 5), 8, run(1) + "1300001\r\n" + run(3, 2) + "\r\n" + run(5, 5)},
      // Only a single space becomes the break; tabs, runs and the full-width
      // space (A1 A1) stay, and the next plain space breaks the line.
      {run(9) + "1300009\t1300010 ", 0, run(9) + "1300009\t1300010\r\n"},
      {"a b c d e f g h i j\xA1\xA1k l", 0, "a b c d e f g h i j\xA1\xA1k\r\nl"},
      // A leading space (a harvest after text that ends in none) is kept.
      {" " + run(10), 0, " " + run(9) + "1300009\r\n"},
      // Two-byte characters are one segment with what touches them; their
      // second byte is never read as white space or a line feed.
      {"\xD5\xE3\xBD\xAD 1300000 ", 9, "\xD5\xE3\xBD\xAD\r\n1300000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortLines(c.text, c.onLine), c.expected);
  }
}

TEST(ShortLines, SegmentsOnTheLastLine) {
  EXPECT_EQ(segmentsOnLastLine(""), 0);
  EXPECT_EQ(segmentsOnLastLine("1300000 1300001 "), 2);
  EXPECT_EQ(segmentsOnLastLine("1300000 1300001\r\n"), 0);
  EXPECT_EQ(segmentsOnLastLine("1300000\r\n1300001  \t1300002"), 2);
  EXPECT_EQ(segmentsOnLastLine("\xD5\xE3\xA1\xA1\xBD\xAD"), 2);
  // Whatever the box holds, a harvest's lines stay at most kSegmentsPerLine.
  const Text box = shortLines(run(23));
  EXPECT_EQ(segmentsOnLastLine(box), 3);
  EXPECT_EQ(segmentsOnLastLine(box + shortLines(run(6), segmentsOnLastLine(box))), 9);
}

}  // namespace
}  // namespace haoduan::win32
