// Number files on POSIX systems: a device that is always full.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "numbers/number_file.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// A full disk behind a name the user gave (a device, not a link).
TEST(OutputFile, DiskFullSaysSo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  GenerationObserver quiet;
  const SegmentList list = {"1380571", "1380572"};
  const GenerationReport r =
      writeNumberFile(gbk("/dev/full"), list, quiet, nullptr, FileOpening::appendNamed);
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.status.stage, WriteStatus::Stage::write);
  const std::string m = gbkToUtf8(r.message);
  EXPECT_NE(m.find("磁盘已满"), std::string::npos) << m;
  EXPECT_NE(m.find("已完整写出 0 / 2 个号码段"), std::string::npos) << m;
}

}  // namespace
}  // namespace haoduan
