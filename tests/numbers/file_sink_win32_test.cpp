// The Windows file backend behind OutputSink: Chinese names whatever the
// code page, appending, the sharing other programs get, cutting back.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "numbers/output_sink.h"
#include "support/temp_dir.h"
#include "text/encoding.h"
#include "text/wide_text.h"

namespace haoduan {
namespace {

std::wstring wide(const std::string& utf8) {
  return utf8ToWide(utf8);
}

std::unique_ptr<OutputSink> open(const std::string& utf8Path, int* error) {
  std::unique_ptr<OutputSink> sink;
  *error = openOutputFile(utf8ToGbk(utf8Path), FileOpening::appendComposed, &sink).systemError();
  return sink;
}

int writeAll(OutputSink& sink, const std::string& bytes) {
  size_t written = 0;
  return sink.write(bytes.data(), bytes.size(), &written);
}

TEST(FileSinkWin32, ChineseNameAndAppending) {
  test::TempDir dir;
  const std::string path = dir.path() + "\\浙江省_杭州.txt";
  test::writeFile(path, "old\r\n");
  int error = -1;
  auto sink = open(path, &error);
  ASSERT_TRUE(sink) << error;
  EXPECT_EQ(error, 0);
  EXPECT_EQ(writeAll(*sink, "1380571\r\n"), 0);
  EXPECT_EQ(sink->close(), 0);
  // The name on disk is the UTF-16 one, not the GBK bytes read in another code page.
  EXPECT_NE(GetFileAttributesW(wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(test::readFile(path), "old\r\n1380571\r\n");

  // A missing file is made empty; opening never truncates.
  const std::string fresh = dir.path() + "/新文件.txt";
  sink = open(fresh, &error);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->close(), 0);
  EXPECT_EQ(test::readFile(fresh), "");
  sink = open(path, &error);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->close(), 0);
  EXPECT_EQ(test::readFile(path), "old\r\n1380571\r\n");
}

TEST(FileSinkWin32, OthersMayReadAndWriteWhileItIsOpen) {
  test::TempDir dir;
  const std::string path = dir.path() + "/shared.txt";
  int error = 0;
  auto sink = open(path, &error);
  ASSERT_TRUE(sink);
  EXPECT_EQ(writeAll(*sink, "mine\r\n"), 0);

  const HANDLE reader =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "mine\r\n");
  CloseHandle(reader);

  // Another writer appends meanwhile: ours still go to the end, nothing is overwritten.
  const HANDLE other =
      CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD wrote = 0;
  EXPECT_TRUE(WriteFile(other, "theirs\r\n", 8, &wrote, nullptr));
  CloseHandle(other);
  EXPECT_EQ(writeAll(*sink, "mine again\r\n"), 0);
  EXPECT_EQ(sink->close(), 0);
  EXPECT_EQ(test::readFile(path), "mine\r\ntheirs\r\nmine again\r\n");
}

TEST(FileSinkWin32, AFileAnotherProgramHoldsAloneIsRefused) {
  test::TempDir dir;
  const std::string path = dir.path() + "/locked.txt";
  test::writeFile(path, "x");
  const HANDLE alone = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(alone, INVALID_HANDLE_VALUE);
  int error = 0;
  EXPECT_FALSE(open(path, &error));
  // Read as "another program holds the file", as when reading it.
  EXPECT_EQ(error, EBUSY);
  CloseHandle(alone);
  EXPECT_EQ(test::readFile(path), "x");
}

TEST(FileSinkWin32, CutBackRemovesTheLastBytesWritten) {
  test::TempDir dir;
  const std::string path = dir.path() + "/cut.txt";
  test::writeFile(path, "keep\r\n");
  int error = 0;
  auto sink = open(path, &error);
  ASSERT_TRUE(sink);
  EXPECT_EQ(writeAll(*sink, "1380571\r\n138057"), 0);
  EXPECT_EQ(sink->cutBack(6), 0);
  EXPECT_EQ(writeAll(*sink, "1380572\r\n"), 0);
  EXPECT_EQ(sink->cutBack(1000), EINVAL);  // more than the file holds
  EXPECT_EQ(sink->close(), 0);
  EXPECT_EQ(test::readFile(path), "keep\r\n1380571\r\n1380572\r\n");
}

TEST(FileSinkWin32, FailuresAsTheWritersKnowThem) {
  test::TempDir dir;
  int error = 0;
  EXPECT_FALSE(open(dir.path() + "/没有的文件夹/a.txt", &error));
  EXPECT_EQ(error, ENOENT);
  CreateDirectoryW(wide(dir.path() + "/同名.txt").c_str(), nullptr);
  EXPECT_FALSE(open(dir.path() + "/同名.txt", &error));
  EXPECT_EQ(error, EISDIR);
}

TEST(FileSinkWin32, APipeCannotBeCutBack) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 1 << 16));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  {
    auto sink = descriptorSink(fd);
    EXPECT_EQ(writeAll(*sink, "a\nb\r\n"), 0);
    EXPECT_EQ(sink->cutBack(1), ESPIPE);
  }
  _close(fd);  // closes writeEnd too
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "a\nb\r\n");  // bytes as written, no line-end translation
  CloseHandle(readEnd);
}

}  // namespace
}  // namespace haoduan
