/*
 * Tests the number-list writer end to end with files kept in memory. planOf builds a ListPlan
 * whose segments all sit under one place. Files.factory hands writeNumberList a BufferSink for
 * each numbered file it opens, recording the bytes and the closes. The tests then compare bytes,
 * line counts and the ListReport counters. They cover txt, csv and vcf output, masks, exclusions,
 * seeded samples, splits into several files, failures at open, write and close, progress calls and
 * a stop flag. Helpers such as linesOf, block and expectCards turn the written bytes back into
 * lines, cards or expected text.
 */
#include "lists/list_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

#include "buffer_sink.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::BufferSink;

// Files written by one call, by number, all in memory.
struct Files {
  // Keyed by the file number passed to the factory (1 for the first file); since the factory does
  // bytes[k] on each open, bytes.size() counts the files opened and an empty map means none was.
  std::map<int, std::string> bytes;
  // Each BufferSink writes its close count here through a pointer; the tests expect exactly 1 per
  // opened file.
  std::map<int, int> closes;
  // SIZE_MAX leaves files unbounded; a smaller value makes writes past it fail, which the tests
  // expect to surface as ENOSPC.
  size_t limit = SIZE_MAX;  // bytes each file accepts
  // False makes the sink behave like a pipe: the writer cannot take back a half-written record,
  // and the tests then expect Tail::left with ESPIPE.
  bool canCut = true;
  // File numbers start at 1, so the default 0 never fails an open.
  int failOpenAt = 0;  // file number that cannot be opened

  // The lambda captures this, so the Files object must outlive every writeNumberList call that
  // uses the factory.
  ListSinkFactory factory() {
    return [this](std::int64_t k, std::unique_ptr<OutputSink>* sink) {
      // Returns the error without setting *sink; the writer must report Stage::open and this file
      // number.
      if (k == failOpenAt) return fileError(EACCES);
      // std::map nodes do not move when other keys are added, so the pointer into bytes[k] stays
      // valid while later files open.
      auto opened = std::make_unique<BufferSink>(&bytes[k], limit, canCut);
      opened->closes = &closes[k];
      *sink = std::move(opened);
      return Status();
    };
  }
};

// Every segment gets the place 浙江省/杭州, and the contact name 号码 is the label that vCard FN lines
// number from 1.
ListPlan planOf(const SegmentList& segments, ListFormat format = ListFormat::txt) {
  ListPlan plan;
  plan.format = format;
  plan.contactName = gbk("号码");
  EXPECT_TRUE(addSegments(&plan, segments, addPlace(&plan, {gbk("浙江省"), gbk("杭州")})).ok());
  return plan;
}

// The lines of txt output, without their CR LF.
std::vector<std::string> linesOf(const std::string& text) {
  // Expects every line, the last one included, to end in CR LF, as the writer's txt output does.
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Every number of one segment in ascending order: ten thousand lines from segment+"0000" to
// segment+"9999". The buffer holds four digits, CR, LF and the NUL (7 of 8 bytes).
std::string block(const std::string& segment) {
  std::string b;
  char ending[8];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(ending, sizeof ending, "%04d\r\n", i);
    b += segment + ending;
  }
  return b;
}

// A pattern that fails to parse fails the calling test here.
NumberMask maskOf(const char* pattern) {
  NumberMask m;
  EXPECT_TRUE(NumberMask::parse(pattern, &m).ok());
  return m;
}

// In txt a repeated segment is written again, so three segments give 3 × 10000 = 30000 lines in
// one file, closed once.
TEST(ListWriter, PlainTxtIsTheWindowsBytes) {
  Files files;
  const ListReport r = writeNumberList(planOf({"1380571", "1300360", "1380571"}), files.factory());
  ASSERT_FALSE(r.failed());
  EXPECT_EQ(files.bytes.size(), 1u);
  EXPECT_TRUE(files.bytes[1] == block("1380571") + block("1300360") + block("1380571"));
  EXPECT_EQ(r.written, 30000);
  EXPECT_EQ(r.planned, 30000);
  EXPECT_EQ(r.files, 1);
  EXPECT_EQ(files.closes[1], 1);
}

TEST(ListWriter, MaskWritesOnlyWhatFits) {
  const struct {
    const char* mask;
    std::vector<std::string> lines;
  } cases[] = {
      {"138????8888", {"13805718888", "13805728888"}},
      {"1380571?888",
       {"13805710888", "13805711888", "13805712888", "13805713888", "13805714888", "13805715888",
        "13805716888", "13805717888", "13805718888", "13805719888"}},
      {"13?????0000", {"13805710000", "13003600000", "13805720000"}},
      {"139????????", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    ListPlan plan = planOf({"1380571", "1300360", "1380572"});
    plan.mask = maskOf(c.mask);
    Files files;
    const ListReport r = writeNumberList(plan, files.factory());
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(linesOf(files.bytes[1]), c.lines);
    EXPECT_EQ(r.written, static_cast<std::int64_t>(c.lines.size()));
  }
  // Free digits among the last four give 10^k lines per segment.
  ListPlan plan = planOf({"1380571", "1380572"});
  // Two free digits among the last four give 100 numbers per segment; two segments give 200.
  plan.mask = maskOf("138057???00");
  Files files;
  writeNumberList(plan, files.factory());
  EXPECT_EQ(linesOf(files.bytes[1]).size(), 200u);
}

// Exclusions are number prefixes. The 11-digit entry drops 1, the 10-digit one drops 9990–9999
// (10), and the 7-digit one drops all of 1300360 (10000), so excluded is 10011. A prefix matching
// no listed segment adds nothing. Of 1380571's 10000 numbers, 9989 remain; the last is 9989,
// because 9990 onward is gone.
TEST(ListWriter, ExclusionsAreNeverWrittenAndCounted) {
  ExclusionSet set;
  set.add(parseNumber("13805710001"));
  set.add(parseNumber("1380571999"));   // ten numbers
  set.add(parseNumber("1300360"));      // a whole segment
  set.add(parseNumber("13999999999"));  // a segment not in the list
  ListPlan plan = planOf({"1380571", "1300360"});
  plan.exclusions = &set;
  Files files;
  const ListReport r = writeNumberList(plan, files.factory());
  ASSERT_FALSE(r.failed());
  EXPECT_EQ(r.excluded, 10011);
  EXPECT_EQ(r.written, 10000 - 11);
  const std::vector<std::string> lines = linesOf(files.bytes[1]);
  ASSERT_EQ(lines.size(), 9989u);
  EXPECT_EQ(lines[0], "13805710000");
  EXPECT_EQ(lines[1], "13805710002");
  EXPECT_EQ(lines.back(), "13805719989");

  // With a mask, only what the mask would have written counts as left out.
  plan.mask = maskOf("1380571???1");
  Files masked;
  const ListReport m = writeNumberList(plan, masked.factory());
  EXPECT_EQ(m.excluded, 2);  // 0001 and 9991
  EXPECT_EQ(m.written, 998);
}

// Available counts distinct numbers: 1380572 appears twice but counts once, so 3 × 10000 minus the
// 100 excluded gives 29900. The checks show the sample is strictly ascending (so distinct), has
// nothing excluded, reaches all three segments, and depends only on the seed.
TEST(ListWriter, SampleIsDistinctAscendingFromWhatTheFiltersAllow) {
  ExclusionSet set;
  set.add(parseNumber("138057100"));  // 0000 .. 0099
  ListPlan plan = planOf({"1380572", "1380571", "1380572", "1300360"});
  plan.exclusions = &set;
  plan.mask = maskOf("13?????????");
  plan.sample = true;
  plan.sampleCount = 500;
  plan.seed = 99;
  Files files;
  const ListReport r = writeNumberList(plan, files.factory());
  ASSERT_FALSE(r.failed()) << listFailureMessage(r, Text());
  EXPECT_EQ(r.available, 30000 - 100);  // the repeated segment counts once
  EXPECT_EQ(r.written, 500);
  const std::vector<std::string> lines = linesOf(files.bytes[1]);
  ASSERT_EQ(lines.size(), 500u);
  std::set<std::string> segments;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(lines[i - 1], lines[i]);
    }
    EXPECT_FALSE(lines[i].starts_with("138057100")) << lines[i];
    segments.insert(lines[i].substr(0, 7));
  }
  EXPECT_EQ(segments, (std::set<std::string>{"1300360", "1380571", "1380572"}));

  Files again;
  writeNumberList(plan, again.factory());
  EXPECT_EQ(again.bytes[1], files.bytes[1]);
  plan.seed = 100;
  Files other;
  writeNumberList(plan, other.factory());
  EXPECT_NE(other.bytes[1], files.bytes[1]);
}

// The mask leaves 100 numbers with '1' at index 9; a sample of 97 must still keep that digit and
// ascending order, and a count equal to what is available writes all 100.
TEST(ListWriter, SampleOfAlmostEverythingLeavesOutTheRest) {
  ListPlan plan = planOf({"1380571"});
  plan.mask = maskOf("1380571??1?");
  plan.sample = true;
  plan.sampleCount = 97;  // of 100
  Files files;
  const ListReport r = writeNumberList(plan, files.factory());
  ASSERT_FALSE(r.failed());
  const std::vector<std::string> lines = linesOf(files.bytes[1]);
  ASSERT_EQ(lines.size(), 97u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i][9], '1');
    if (i > 0) {
      EXPECT_LT(lines[i - 1], lines[i]);
    }
  }

  plan.sampleCount = 100;
  Files all;
  writeNumberList(plan, all.factory());
  EXPECT_EQ(linesOf(all.bytes[1]).size(), 100u);
}

// Index 6 is free and both segments have a digit there; index 10 is free too. Each segment gives
// ten numbers, 20 in all, so asking for 21 is refused. The refusal is invalidArgument while status
// stays unfailed, so it is not a write failure, and no file is opened.
TEST(ListWriter, SampleLargerThanWhatIsAvailableSaysHowMany) {
  ListPlan plan = planOf({"1380571", "1380572"});
  plan.mask = maskOf("138057?888?");
  plan.sample = true;
  plan.sampleCount = 21;
  Files files;
  const ListReport r = writeNumberList(plan, files.factory());
  EXPECT_EQ(r.refusal.kind(), Status::Kind::invalidArgument);
  EXPECT_FALSE(r.status.failed());
  EXPECT_EQ(r.available, 20);
  EXPECT_EQ(r.refusal.reason(), "只有 20 个号码可供抽取，少于要抽的 21 个");
  EXPECT_EQ(gbkToUtf8(listFailureMessage(r, Text())), r.refusal.reason());
  EXPECT_TRUE(files.bytes.empty());  // nothing was opened
  // Counting first refuses the same plan in the same words.
  EXPECT_EQ(countNumbers(plan).refusal.reason(), r.refusal.reason());
  // A count equal to the available 20 passes the counting step.
  plan.sampleCount = 20;
  const ListCount all = countNumbers(plan);
  EXPECT_TRUE(all.refusal.ok());
  EXPECT_EQ(all.planned, 20);
}

// Each segment carries its own place, and the carrier column comes from the segment (1380571 中国移动,
// 1920100 中国广电, 142 未知). A place with no names is written as 未知. Under 直辖市 the city fills both
// columns. A field with a comma or quote is quoted with its quotes doubled. A field whose first
// character is =, +, -, @ or tab gets a leading apostrophe, but "a=b" does not, since its '=' is
// not first. The mask keeps one number, ending 0888, per segment.
TEST(ListWriter, CsvBytes) {
  ListPlan plan;
  plan.format = ListFormat::csv;
  ASSERT_TRUE(addSegments(&plan, {"1380571"}, addPlace(&plan, {gbk("浙江省"), gbk("杭州")})).ok());
  ASSERT_TRUE(addSegments(&plan, {"1920100"}, addPlace(&plan, {gbk("直辖市"), gbk("北京")})).ok());
  ASSERT_TRUE(addSegments(&plan, {"1420000"}, addPlace(&plan, {})).ok());
  ASSERT_TRUE(addSegments(&plan, {"1300000"}, addPlace(&plan, {gbk("A,\"B\""), gbk("C")})).ok());
  // Names a spreadsheet would run as formulas are led by an apostrophe.
  ASSERT_TRUE(
      addSegments(&plan, {"1300001"}, addPlace(&plan, {gbk("=HYPERLINK(\"x\",1)"), gbk("+1")}))
          .ok());
  ASSERT_TRUE(addSegments(&plan, {"1300002"}, addPlace(&plan, {gbk("-2"), gbk("@A1")})).ok());
  ASSERT_TRUE(addSegments(&plan, {"1300003"}, addPlace(&plan, {gbk("a=b"), gbk("\t1")})).ok());
  plan.mask = maskOf("1??????0888");
  Files files;
  ASSERT_FALSE(writeNumberList(plan, files.factory()).failed());
  EXPECT_EQ(files.bytes[1],
            "\xEF\xBB\xBF号码,省份,城市,运营商\r\n"
            "13805710888,浙江省,杭州,中国移动\r\n"
            "19201000888,北京,北京,中国广电\r\n"
            "14200000888,未知,未知,未知\r\n"
            "13000000888,\"A,\"\"B\"\"\",C,中国联通\r\n"
            "13000010888,\"'=HYPERLINK(\"\"x\"\",1)\",'+1,中国联通\r\n"
            "13000020888,'-2,'@A1,中国联通\r\n"
            "13000030888,a=b,'\t1,中国联通\r\n");
}

// Ten cards from 13805710000 to 13805710009, each labelled with the contact name and its running
// number from 1 in both FN and N.
TEST(ListWriter, VcfBytes) {
  ListPlan plan = planOf({"1380571"}, ListFormat::vcf);
  plan.mask = maskOf("1380571000?");
  plan.contactName = gbk("客户");
  Files files;
  ASSERT_FALSE(writeNumberList(plan, files.factory()).failed());
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    const std::string label = "客户" + std::to_string(i + 1);
    expected += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + label + "\r\nN:;" + label +
                ";;;\r\nTEL;TYPE=CELL:1380571000" + std::to_string(i) + "\r\nEND:VCARD\r\n";
  }
  EXPECT_EQ(files.bytes[1], expected);
}

// Checks vCard output against the cards it should hold once unfolded: each
// physical line at most 75 bytes, none cutting a UTF-8 character.
void expectCards(const std::string& bytes, const std::string& unfoldedCards) {
  // Unfolding drops each CR LF that is followed by a space, the vCard fold, and leaves the CR LFs
  // that end properties.
  std::string unfolded;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    unfolded += bytes[i];
  }
  ASSERT_EQ(unfolded.size(), unfoldedCards.size());
  ASSERT_TRUE(unfolded == unfoldedCards);
  size_t at = 0;
  // 0xC0 masks the top two bits: 11 marks a UTF-8 lead byte and 10 a trail byte. A line may not
  // end on a lead byte, and a continuation line may not start with a trail byte, so no character
  // is cut across a fold.
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_LE(end - at, 75u);
    if (end > at) {
      ASSERT_NE(static_cast<unsigned char>(bytes[end - 1]) & 0xC0, 0xC0u);  // no lead byte last
    }
    if (end + 3 < bytes.size() && bytes[end + 2] == ' ') {
      ASSERT_NE(static_cast<unsigned char>(bytes[end + 3]) & 0xC0, 0x80u);  // no trail byte first
    }
    at = end + 2;
  }
}

// escapedName must already carry the vCard escapes. The phone endings are 0000 upward by card
// index, so this fits masks that keep the lowest numbers of the segment in order.
std::string unfoldedCards(const std::string& escapedName, int first, int count,
                          const std::string& segment) {
  std::string cards;
  for (int i = 0; i < count; ++i) {
    const std::string label = escapedName + std::to_string(first + i);
    char ending[16];
    std::snprintf(ending, sizeof ending, "%04d", i);
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + label + "\r\nN:;" + label +
             ";;;\r\nTEL;TYPE=CELL:" + segment + ending + "\r\nEND:VCARD\r\n";
  }
  return cards;
}

// The name mixes comma, semicolon and backslash, each escaped with a backslash, with enough ASCII
// and three-byte characters to pass 75 bytes. A card longer than its unfolded text shows fold
// bytes were added.
TEST(ListWriter, VcfEscapesAndFoldsLongNames) {
  ListPlan plan = planOf({"1380571"}, ListFormat::vcf);
  plan.mask = maskOf("13805710000");
  plan.contactName = gbk("王,李;赵\\") + Text(30, 'x') + gbk("张三李四王五赵六");
  Files files;
  ASSERT_FALSE(writeNumberList(plan, files.factory()).failed());
  const std::string& card = files.bytes[1];
  const std::string name = "王\\,李\\;赵\\\\" + std::string(30, 'x') + "张三李四王五赵六";
  expectCards(card, unfoldedCards(name, 1, 1, "1380571"));
  EXPECT_GT(card.size(), unfoldedCards(name, 1, 1, "1380571").size());  // it did fold
}

// Card sizes come from the encoder itself, so no name length overflows the
// buffer: names across every folding boundary of the first lines (ASCII and
// three-byte characters at each alignment), running numbers that gain a
// digit, and names up to the longest argument the system passes (128 KiB).
TEST(ListWriter, VcfNameLengthSweep) {
  // 43690 three-byte characters make 131070 bytes, just under 131072; with 100 cards the running
  // numbers pass from one to two to three digits.
  struct Name {
    std::string utf8;
    const char* mask;
    int count;
  };
  std::vector<Name> names;
  for (int n = 0; n <= 240; ++n) names.push_back({std::string(n, 'x'), "1380571000?", 10});
  for (int pad = 0; pad < 3; ++pad) {
    for (int n = 1; n <= 80; ++n) {
      std::string name(pad, 'a');
      for (int k = 0; k < n; ++k) name += "号";
      names.push_back({name, "1380571000?", 10});
    }
  }
  for (int chars : {2000, 27950, 43690}) {
    std::string name;
    for (int k = 0; k < chars; ++k) name += "号";
    names.push_back({name, "138057100??", 100});
  }
  for (const Name& n : names) {
    SCOPED_TRACE(n.utf8.size());
    ListPlan plan = planOf({"1380571"}, ListFormat::vcf);
    plan.mask = maskOf(n.mask);
    plan.contactName = utf8ToGbk(n.utf8);
    Files files;
    const ListReport r = writeNumberList(plan, files.factory());
    ASSERT_FALSE(r.failed()) << gbkToUtf8(listFailureMessage(r, "f"));
    ASSERT_EQ(r.written, n.count);
    expectCards(files.bytes[1], unfoldedCards(n.utf8, 1, n.count, "1380571"));
  }
}

// Each file of a split holds at most N numbers and is complete on its own:
// its own CSV header, whole vCards, running numbers that carry on.
TEST(ListWriter, SplitBoundaries) {
  // Sampling 25 of 300 numbers gives ceil(25 / split) files; a split of 24 leaves 1 for the second
  // file, and a split above 25 makes one file.
  const struct {
    std::int64_t split;
    std::vector<size_t> perFile;
  } cases[] = {
      {10, {10, 10, 5}}, {25, {25}},  {5, {5, 5, 5, 5, 5}},
      {24, {24, 1}},     {100, {25}}, {1, std::vector<size_t>(25, 1)},
  };
  for (ListFormat format : {ListFormat::txt, ListFormat::csv, ListFormat::vcf}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " split " + std::to_string(c.split));
      ListPlan plan = planOf({"1380571", "1380572", "1380573"}, format);
      plan.mask = maskOf("138057???00");  // 100 per segment
      plan.sample = true;
      plan.sampleCount = 25;
      plan.split = c.split;
      Files files;
      const ListReport r = writeNumberList(plan, files.factory());
      ASSERT_FALSE(r.failed());
      ASSERT_EQ(files.bytes.size(), c.perFile.size());
      EXPECT_EQ(r.files, static_cast<int>(c.perFile.size()));
      // Counts cards across all files, because vCard running numbers carry on from file to file.
      int card = 0;
      for (size_t k = 1; k <= c.perFile.size(); ++k) {
        const std::string& f = files.bytes[static_cast<int>(k)];
        EXPECT_EQ(files.closes[static_cast<int>(k)], 1);
        if (format == ListFormat::txt) {
          EXPECT_EQ(linesOf(f).size(), c.perFile[k - 1]);
        } else if (format == ListFormat::csv) {
          ASSERT_TRUE(f.starts_with("\xEF\xBB\xBF号码,省份,城市,运营商\r\n"));
          EXPECT_EQ(linesOf(f).size(), c.perFile[k - 1] + 1);
        } else {
          size_t cards = 0;
          for (size_t at = f.find("BEGIN:VCARD"); at != std::string::npos;
               at = f.find("BEGIN:VCARD", at + 1)) {
            ++cards;
            ++card;
            const std::string fn = "FN:号码" + std::to_string(card) + "\r\n";
            // "BEGIN:VCARD\r\n" and "VERSION:3.0\r\n" are 13 bytes each, so FN starts 26 bytes
            // after BEGIN.
            EXPECT_EQ(f.compare(at + 26, fn.size(), fn), 0);
          }
          EXPECT_EQ(cards, c.perFile[k - 1]);
          EXPECT_TRUE(f.starts_with("BEGIN:VCARD\r\n"));
          EXPECT_TRUE(f.ends_with("END:VCARD\r\n"));
        }
      }
    }
  }
}

// Even with no numbers one file is opened and gets the CSV header with its BOM.
TEST(ListWriter, AnEmptyListStillGivesOneFile) {
  ListPlan plan = planOf({}, ListFormat::csv);
  plan.split = 10;
  Files files;
  const ListReport r = writeNumberList(plan, files.factory());
  ASSERT_FALSE(r.failed());
  EXPECT_EQ(r.files, 1);
  EXPECT_EQ(files.bytes[1], "\xEF\xBB\xBF号码,省份,城市,运营商\r\n");
}

// A write that stops part-way keeps only whole records, counts them, and
// takes back the record cut short where the destination allows it.
TEST(ListWriter, FailedWriteKeepsWholeRecords) {
  // Two full segments plan 20000 numbers. In txt each line is 13 bytes, so the 250000-byte limit
  // stops writing after about 19230 of them, in the middle of a record.
  for (ListFormat format : {ListFormat::txt, ListFormat::csv, ListFormat::vcf}) {
    for (bool canCut : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + (canCut ? " file" : " pipe"));
      Files files;
      files.limit = 250000;  // within the first buffer
      files.canCut = canCut;
      ListPlan plan = planOf({"1380571", "1380572"}, format);
      const ListReport r = writeNumberList(plan, files.factory());
      EXPECT_EQ(r.status.stage, WriteStatus::Stage::write);
      EXPECT_EQ(r.status.error, ENOSPC);
      EXPECT_EQ(r.failedFile, 1);
      EXPECT_EQ(files.closes[1], 1);
      const std::string& f = files.bytes[1];
      const std::string ending = format == ListFormat::vcf ? "END:VCARD\r\n" : "\r\n";
      const std::string message = gbkToUtf8(listFailureMessage(r, gbk("甲.txt")));
      EXPECT_NE(
          message.find("写出失败：写入文件时出错。\n文件：甲.txt\n原因：磁盘已满\n已完整写出 " +
                       std::to_string(r.written) + " / 20000 个号码。\n"),
          std::string::npos)
          << message;
      if (canCut) {
        EXPECT_TRUE(message.ends_with("写到一半的号码已从文件中删去，文件里只有完整的号码。"));
        EXPECT_EQ(r.status.tail, WriteStatus::Tail::removed);
        EXPECT_TRUE(f.ends_with(ending));
      } else {
        EXPECT_TRUE(message.ends_with("），文件末尾有一个不完整的号码。"));
        EXPECT_EQ(r.status.tail, WriteStatus::Tail::left);
        EXPECT_EQ(r.status.tailError, ESPIPE);
        EXPECT_EQ(f.size(), 250000u);
      }
      // The count is exactly the whole records in the file.
      std::int64_t whole = 0;
      for (size_t at = f.find(ending); at != std::string::npos; at = f.find(ending, at + 1))
        ++whole;
      // The header ends in CR LF too but is no number.
      if (format == ListFormat::csv) --whole;  // the header
      EXPECT_EQ(r.written, whole);
      EXPECT_GT(r.written, 0);
    }
  }
}

// A split of 4000 fills file 1, then opening file 2 fails. The report names file 2, and files
// counts only the one opened.
TEST(ListWriter, OpenAndCloseFailuresNameTheFile) {
  ListPlan plan = planOf({"1380571"});
  plan.split = 4000;
  Files files;
  files.failOpenAt = 2;
  ListReport r = writeNumberList(plan, files.factory());
  EXPECT_EQ(r.status.stage, WriteStatus::Stage::open);
  EXPECT_EQ(r.status.error, EACCES);
  EXPECT_EQ(r.failedFile, 2);
  EXPECT_EQ(r.written, 4000);
  EXPECT_EQ(r.files, 1);
  EXPECT_EQ(linesOf(files.bytes[1]).size(), 4000u);

  // A close that fails is a failure too, even when every byte went out.
  std::string bytes;
  // Every one of the 10000 numbers reaches the sink, yet the close error alone makes the write
  // fail.
  r = writeNumberList(planOf({"1380571"}), [&](std::int64_t, std::unique_ptr<OutputSink>* sink) {
    auto opened = std::make_unique<BufferSink>(&bytes);
    opened->closeError = EIO;
    *sink = std::move(opened);
    return Status();
  });
  EXPECT_EQ(r.status.stage, WriteStatus::Stage::close);
  EXPECT_EQ(r.status.error, EIO);
  EXPECT_EQ(r.written, 10000);
}

// Too short, too long, a non-digit and empty are all rejected, and the reason quotes the bad item
// as given.
TEST(ListWriter, SegmentsMustBeSevenDigits) {
  for (const char* bad : {"138057", "13805711", "138057x", ""}) {
    ListPlan plan;
    const Status added = addSegments(&plan, {"1380571", Text(bad)}, addPlace(&plan, {}));
    EXPECT_EQ(added.kind(), Status::Kind::invalidArgument) << bad;
    EXPECT_EQ(added.reason(), std::string("“") + bad + "”不是 7 位数字的号码段");
  }
}

// Twenty copies of one txt segment plan 200000 numbers. Progress comes at least twice, never goes
// down, and ends at the total.
TEST(ListWriter, ProgressAfterEachBuffer) {
  std::vector<std::int64_t> seen;
  Files files;
  const ListReport r = writeNumberList(planOf(SegmentList(20, "1380571")), files.factory(),
                                       [&](std::int64_t written, std::int64_t planned) {
                                         EXPECT_EQ(planned, 200000);
                                         seen.push_back(written);
                                       });
  ASSERT_FALSE(r.failed());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 200000);
}

// A stop asked for while writing keeps whole records only and says so.
TEST(ListWriter, CancelStopsWithWholeRecords) {
  for (ListFormat format : {ListFormat::txt, ListFormat::vcf}) {
    std::atomic<bool> stop{false};
    Files files;
    const ListReport r = writeNumberList(
        planOf(SegmentList(50, "1380571"), format), files.factory(),
        [&](std::int64_t, std::int64_t) { stop = true; }, &stop);
    EXPECT_FALSE(r.failed());
    EXPECT_TRUE(r.cancelled);
    EXPECT_GT(r.written, 0);
    EXPECT_LT(r.written, 500000);
    const std::string& f = files.bytes[1];
    EXPECT_TRUE(f.ends_with(format == ListFormat::vcf ? "END:VCARD\r\n" : "\r\n"));
    if (format == ListFormat::txt) {
      EXPECT_EQ(f.size(), static_cast<size_t>(r.written) * 13);
    }
    EXPECT_EQ(files.closes[1], 1);
  }
}

// A split opens each file only when it is reached, and a stop between two
// files opens no more (a split of one number per file makes many files fast).
TEST(ListWriter, SplitFilesAreOpenedAsReachedAndAStopEndsThem) {
  // The wrapping factory records each file number and raises the stop as file 5 opens. That file
  // still gets its one number, then no sixth file is opened and all five are closed.
  for (ListFormat format : {ListFormat::txt, ListFormat::vcf}) {
    std::atomic<bool> stop{false};
    Files files;
    const ListSinkFactory inner = files.factory();
    std::vector<std::int64_t> opened;
    ListPlan plan = planOf({"1380571"}, format);
    plan.split = 1;
    const ListReport r = writeNumberList(
        plan,
        [&](std::int64_t k, std::unique_ptr<OutputSink>* sink) {
          opened.push_back(k);
          if (k == 5) stop = true;
          return inner(k, sink);
        },
        {}, &stop);
    EXPECT_FALSE(r.failed());
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.files, 5);
    EXPECT_EQ(r.written, 5);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(files.closes[k], 1) << k;
  }
}

// Format names are matched regardless of case. Split part numbers are zero-padded to at least four
// digits, or more when the last part has more (1 of 10000 gives 00001). splitParts is ceil(numbers
// / perFile) with at least one file, and a perFile of 0 gives one file.
TEST(ListWriter, FormatsAndSplitNames) {
  ListFormat f;
  ASSERT_TRUE(parseListFormat("CSV", &f).ok());
  EXPECT_EQ(f, ListFormat::csv);
  EXPECT_EQ(listFormatExtension(f), "csv");
  const Status read = parseListFormat("xlsx", &f);
  EXPECT_EQ(read.kind(), Status::Kind::invalidArgument);
  EXPECT_EQ(read.reason(), "格式只能是 txt、csv 或 vcf");
  EXPECT_EQ(splitFileName(gbk("/out/浙江省_杭州"), 1, 3, "vcf"), gbk("/out/浙江省_杭州_0001.vcf"));
  // As many digits as the last part has, so that _01000 sorts before _10000.
  EXPECT_EQ(splitFileName("a", 12345, 12345, "txt"), "a_12345.txt");
  EXPECT_EQ(splitFileName("a", 1, 10000, "txt"), "a_00001.txt");
  EXPECT_EQ(splitFileName("a", 1000, 10000, "txt"), "a_01000.txt");
  EXPECT_EQ(splitFileName("a", 9999, 9999, "txt"), "a_9999.txt");
  const struct {
    std::int64_t numbers, perFile, parts;
  } parts[] = {{0, 10, 1}, {1, 10, 1}, {10, 10, 1}, {11, 10, 2}, {100000, 10, 10000}, {5, 0, 1}};
  for (const auto& c : parts) EXPECT_EQ(splitParts(c.numbers, c.perFile), c.parts) << c.numbers;
}

}  // namespace
}  // namespace haoduan
