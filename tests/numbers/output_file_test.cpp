// How number files are opened: never through a link at a name the program
// made up, through the user's own link only to a file that exists, and
// always-new files exclusively.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "numbers/output_sink.h"
#include "numbers/write_status.h"
#include "support/temp_dir.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

namespace fs = std::filesystem;

TEST(OutputFile, LinksAndExistingFilesPerWayOfOpening) {
  enum class At { nothing, file, linkToFile, danglingLink };
  struct Case {
    FileOpening how;
    At at;
    int error;              // 0: opens
    const char* nameAfter;  // what the name holds after writing "new"
    const char* targetAfter;
  } cases[] = {
      {FileOpening::appendComposed, At::nothing, 0, "new", nullptr},
      {FileOpening::appendComposed, At::file, 0, "oldnew", nullptr},
      {FileOpening::appendComposed, At::linkToFile, ELOOP, nullptr, "old"},
      {FileOpening::appendComposed, At::danglingLink, ELOOP, nullptr, nullptr},
      {FileOpening::appendNamed, At::nothing, 0, "new", nullptr},
      {FileOpening::appendNamed, At::file, 0, "oldnew", nullptr},
      {FileOpening::appendNamed, At::linkToFile, 0, nullptr, "oldnew"},
      {FileOpening::appendNamed, At::danglingLink, ENOLINK, nullptr, nullptr},
      {FileOpening::createNew, At::nothing, 0, "new", nullptr},
      {FileOpening::createNew, At::file, EEXIST, "old", nullptr},
      {FileOpening::createNew, At::linkToFile, ELOOP, nullptr, "old"},
      {FileOpening::createNew, At::danglingLink, ELOOP, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.how) << " at " << static_cast<int>(c.at));
    test::TempDir dir;
    const std::string name = dir.path() + "/号码.txt";
    const std::string target = dir.path() + "/target.txt";
    if (c.at == At::file) test::writeFile(name, "old");
    if (c.at == At::linkToFile) test::writeFile(target, "old");
    if (c.at == At::linkToFile || c.at == At::danglingLink) {
      std::error_code ec;
      fs::create_symlink(test::pathOf(target), test::pathOf(name), ec);
      if (ec) continue;  // a system without links for this user
    }

    std::unique_ptr<OutputSink> sink;
    const Status opened = openOutputFile(utf8ToGbk(name), c.how, &sink);
    EXPECT_EQ(opened.systemError(), c.error);
    EXPECT_EQ(opened.ok(), c.error == 0);
    if (!opened.ok()) {
      EXPECT_EQ(opened.kind(), Status::Kind::ioError);
    }
    EXPECT_EQ(sink != nullptr, c.error == 0);
    if (sink) {
      size_t written = 0;
      EXPECT_EQ(sink->write("new", 3, &written), 0);
      EXPECT_EQ(sink->close(), 0);
    }
    if (c.nameAfter != nullptr) {
      EXPECT_EQ(test::readFile(name), c.nameAfter);
    }
    // A link is never replaced, and never creates what it points at.
    if (c.at == At::linkToFile || c.at == At::danglingLink) {
      EXPECT_TRUE(fs::is_symlink(test::pathOf(name)));
    }
    EXPECT_EQ(fs::exists(test::pathOf(target)), c.targetAfter != nullptr);
    if (c.targetAfter != nullptr) {
      EXPECT_EQ(test::readFile(target), c.targetAfter);
    }
  }
}

// Two runs racing for one always-new file: exactly one gets it.
TEST(OutputFile, OnlyOneOfConcurrentCreatorsWins) {
  test::TempDir dir;
  const Text name = utf8ToGbk(dir.path() + "/客户.csv");
  for (int round = 0; round < 20; ++round) {
    fs::remove(test::pathOf(gbkToUtf8(name)));
    std::atomic<int> won{0}, refused{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> runs;
    for (int i = 0; i < 4; ++i) {
      runs.emplace_back([&] {
        while (!go) std::this_thread::yield();
        std::unique_ptr<OutputSink> sink;
        const int error = openOutputFile(name, FileOpening::createNew, &sink).systemError();
        if (sink) {
          size_t written = 0;
          sink->write("header\r\n", 8, &written);
          sink->close();
          ++won;
        } else if (error == EEXIST) {
          ++refused;
        }
      });
    }
    go = true;
    for (auto& t : runs) t.join();
    EXPECT_EQ(won, 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(test::readFile(gbkToUtf8(name)), "header\r\n");
  }
}

// The reasons name what stands in the way, in the words of the message.
TEST(OutputFile, ReasonsForLinksAndExistingFiles) {
  struct Case {
    int error;
    const char* says;
  } cases[] = {
      {ELOOP, "符号链接"},
      {ENOLINK, "指向的文件不存在"},
      {EEXIST, "文件已存在"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(gbkToUtf8(fileErrorReason(c.error)).find(c.says), std::string::npos) << c.error;
  }
}

}  // namespace
}  // namespace haoduan
