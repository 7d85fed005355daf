// The block writer against a device that is always full (/dev/full).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "numbers/number_block_writer.h"
#include "numbers/output_sink.h"

namespace haoduan {
namespace {

TEST(NumberBlock, DiskFullStopsAndCountsNothing) {
  int fd = ::open("/dev/full", O_WRONLY | O_APPEND);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  auto sink = descriptorSink(fd);
  NumberBlockWriter w(*sink);
  EXPECT_TRUE(w.add("1380571"));  // queued only
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(w.status().error, ENOSPC);
  EXPECT_EQ(w.completeBlocks(), 0);
  EXPECT_EQ(w.status().tail, WriteStatus::Tail::none);
  EXPECT_FALSE(w.add("1380572"));  // refuses work after the failure
  ::close(fd);
}

}  // namespace
}  // namespace haoduan
