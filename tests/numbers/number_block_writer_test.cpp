#include "numbers/number_block_writer.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "data/embedded.h"
#include "numbers/output_sink.h"
#include "support/reference_blocks.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

using test::referenceBlock;

TEST(NumberBlock, ReferenceBlockShape) {
  std::string b = referenceBlock("1380571");
  ASSERT_EQ(b.size(), 130000u);
  EXPECT_EQ(b.substr(0, 26), "13805710000\r\n13805710001\r\n");
  EXPECT_EQ(b.substr(b.size() - 13), "13805719999\r\n");
  EXPECT_EQ(referenceBlock("").substr(0, 12), "0000\r\n0001\r\n");
}

// Every buffer size walks a different road: several laid-out blocks per
// write, one per write, or blocks streamed through a buffer smaller than a line.
TEST(NumberBlock, SameBytesWhateverTheBufferSize) {
  const std::vector<std::string> members = {"1380571", "1380572",
                                            "1380571", "1380571",
                                            "",        "12",
                                            "1380573", std::string(150, 'x'),
                                            "1380574", gbk("号段").bytes(),
                                            "1380575", "1380576",
                                            "1380577", "1380578"};
  std::string expected;
  for (const auto& m : members) expected += referenceBlock(m);

  for (size_t buffer :
       {size_t{1} << 20, size_t{300000}, size_t{130000}, size_t{4096}, size_t{64}}) {
    SCOPED_TRACE(buffer);
    test::TempDir dir;
    std::string path = dir.path() + "/out.txt";
    test::writeFile(path, "old\r\n");
    {
      std::unique_ptr<OutputSink> sink;
      const Status opened = openOutputFile(utf8ToGbk(path), FileOpening::appendComposed, &sink);
      ASSERT_TRUE(sink) << opened.reason();
      NumberBlockWriter w(*sink, buffer);
      for (const auto& m : members) ASSERT_TRUE(w.add(m));
      ASSERT_TRUE(w.flush());
      EXPECT_EQ(w.completeBlocks(), static_cast<int64_t>(members.size()));
      EXPECT_FALSE(w.failed());
      EXPECT_EQ(w.status().tail, WriteStatus::Tail::none);
      EXPECT_EQ(sink->close(), 0);
    }
    std::string got = test::readFile(path);
    ASSERT_EQ(got.size(), expected.size() + 5);
    EXPECT_TRUE(got == "old\r\n" + expected);
  }
}

TEST(NumberBlock, ReasonTexts) {
  struct Case {
    int err;
    std::string utf8;
  } cases[] = {{ENOENT, "文件夹不存在"},
               {EACCES, "没有写入权限"},
               {EISDIR, "已有同名的文件夹"},
               {ENOSPC, "磁盘已满"},
               {EFBIG, "文件超出了允许的最大大小"},
               {EROFS, "磁盘是只读的"},
               {EBUSY, "文件正被另一个程序独占"},
               {EIO, "磁盘读写出错"},
               {EINTR, "操作被信号打断，请重试"},
               {EXDEV, "系统错误 " + std::to_string(EXDEV)}};
  for (const auto& c : cases) EXPECT_EQ(gbkToUtf8(fileErrorReason(c.err)), c.utf8) << c.err;
}

}  // namespace
}  // namespace haoduan
