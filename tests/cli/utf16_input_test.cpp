// Input files in UTF-16 with a byte-order mark (Windows PowerShell 5.1's >)
// reach the readers as UTF-8; anything else passes byte for byte.
#include "cli/utf16_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/cli.h"
#include "support/temp_dir.h"

namespace haoduan::cli {
namespace {

// Fed in pieces of `piece` bytes, so that every cut (inside a code unit, a
// surrogate pair, the byte-order mark) is taken.
std::string decode(const std::string& in, size_t piece) {
  // The sink appends each decoded piece to out and returns true on every call.
  std::string out;
  Utf16Input d([&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  // The last piece may be shorter than the rest; min keeps it inside the input.
  for (size_t i = 0; i < in.size(); i += piece)
    d.feed(in.data() + i, std::min(piece, in.size() - i));
  // finish hands on what a cut left pending, such as an odd last byte, which the table expects as
  // a replacement character.
  d.finish();
  return out;
}

TEST(Utf16Input, DecodesWithAMarkAndPassesEverythingElse) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "1\0"
                   "3\0"
                   "\r\0\n\0",
                   10),
       "13\r\n"},
      {"UTF-16BE",
       std::string("\xFE\xFF\0"
                   "1\0"
                   "3",
                   6),
       "13"},
      {"Chinese and a pair", std::string("\xFF\xFE\x2C\x67\x3D\xD8\x00\xDE", 8),
       "\xE6\x9C\xAC\xF0\x9F\x98\x80"},
      {"lone surrogate",
       std::string("\xFF\xFE\x00\xDC"
                   "1\0",
                   6),
       "\xEF\xBF\xBD"
       "1"},
      {"odd last byte",
       std::string("\xFF\xFE"
                   "1\0"
                   "2",
                   5),
       "1\xEF\xBF\xBD"},
      {"mark only", std::string("\xFF\xFE"), ""},
      {"UTF-8", "1380571 1380572\n", "1380571 1380572\n"},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "1380571",
       "\xEF\xBB\xBF"
       "1380571"},
      {"one byte", "1", "1"},
      {"empty", "", ""},
  };
  // Inputs without a UTF-16 mark, a UTF-8 mark among them, must come out exactly as they went in.
  for (const auto& c : cases) {
    // Pieces of 1 and 3 split code units and the mark, pieces of 2 keep units whole but split the
    // surrogate pair, and 64 takes each input at once.
    for (size_t piece : {1, 2, 3, 64}) {
      EXPECT_EQ(decode(c.in, piece), c.out) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(Utf16Input, GenerateReadsASegmentFileSavedByPowerShell) {
  test::TempDir dir;
  const std::string file = dir.path() + "/segments.txt";
  std::string utf16("\xFF\xFE", 2);
  // Each ASCII byte followed by a NUL is its UTF-16LE unit; the string built from the literal ends
  // before its terminator, so no NUL character is added.
  for (char c : std::string("1380571\r\n")) utf16 += std::string{c, '\0'};
  test::writeFile(file, utf16);
  std::istringstream in;
  std::ostringstream out, err;
  const int rc =
      runCli({"generate", "浙江省", "杭州", "--segments", file, "-o", "-", "-q"}, in, out, err);
  EXPECT_EQ(rc, kExitOk) << err.str();
  // One segment gives 10000 numbers of 11 digits, each ended by CR LF: 13 bytes apiece.
  EXPECT_EQ(out.str().size(), 10000u * 13);
  EXPECT_EQ(out.str().substr(0, 13), "13805710000\r\n");
}

}  // namespace
}  // namespace haoduan::cli
