// The closing message of a number file job.
#include "numbers/number_file.h"

#include <gtest/gtest.h>

#include "numbers/output_sink.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// A job stopped before its end says how far it got, never "写出完毕！".
TEST(NumberFile, StoppedJobSaysWhatItWrote) {
  PackedSegments members;
  for (const char* m : {"1380571", "1380572", "1380573"}) members.append(m);
  GenerationObserver quiet;
  for (const bool stopAtOnce : {true, false}) {
    SCOPED_TRACE(stopAtOnce);
    std::atomic<bool> stop{stopAtOnce};
    MemorySink sink;
    const GenerationReport report = writeNumbers(sink, members, quiet, &stop);
    const std::string message = gbkToUtf8(report.message);
    EXPECT_EQ(report.cancelled, stopAtOnce);
    if (stopAtOnce) {
      EXPECT_EQ(message, "已停止写出：已完整写出 0 / 3 个号码段，没有写到一半的号码段。");
    } else {
      EXPECT_EQ(message, "写出完毕！");
    }
  }
}

}  // namespace
}  // namespace haoduan
