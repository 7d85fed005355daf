// The standard handles as streams on Windows: pipes and files get number
// data as it is and text with CR LF, and give the bytes as they are. (wine's console cannot be read
// back, so the console's side is not checked here.)
#include "cli/std_streams_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <istream>
#include <ostream>
#include <string>
#include <thread>

#include "text/wide_text.h"

namespace haoduan::cli {
namespace {

// Everything that arrives on a pipe's read end until the write end closes.
class PipeReader {
 public:
  PipeReader() {
    CreatePipe(&read_, &write_, nullptr, 0);
    reader_ = std::thread([this] {
      char buf[65536];
      DWORD got = 0;
      while (ReadFile(read_, buf, sizeof buf, &got, nullptr) && got > 0) bytes_.append(buf, got);
    });
  }
  ~PipeReader() {
    if (write_) CloseHandle(write_);
    if (reader_.joinable()) reader_.join();
    CloseHandle(read_);
  }
  HANDLE writeEnd() const { return write_; }
  std::string finish() {
    CloseHandle(write_);
    write_ = nullptr;
    reader_.join();
    return bytes_;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  std::thread reader_;
  std::string bytes_;
};

TEST(StdStreams, APipeGetsNumberDataAsItIs) {
  PipeReader pipe;
  const std::string big(200000, '7');  // larger than the buffer: written past it
  {
    HandleOutBuf buf(pipe.writeEnd());
    buf.setTextLineEnds(false);
    std::ostream out(&buf);
    out << "杭州\thangzhou\n" << std::string("a\0b\r\n\x1A", 6);
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
    out << "end\n";
    out.flush();
    EXPECT_TRUE(out.good());
  }
  EXPECT_TRUE(pipe.finish() == "杭州\thangzhou\n" + std::string("a\0b\r\n\x1A", 6) + big + "end\n");
}

// Text to a file or pipe ends its lines CR LF, as Windows programs write
// them; a CR LF already there stays one, also when a buffer ends between
// the two.
TEST(StdStreams, APipeGetsTextWithCrLf) {
  PipeReader pipe;
  const std::string big(200000, '7');
  {
    HandleOutBuf buf(pipe.writeEnd());
    std::ostream out(&buf);
    out << "杭州\thangzhou\n"
        << "a\r\n";
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
    out << "\r";
    out.flush();
    out << "\nend\n";
    out.flush();
    EXPECT_TRUE(out.good());
  }
  EXPECT_TRUE(pipe.finish() == "杭州\thangzhou\r\na\r\n" + big + "\r\nend\r\n");
}

// A console shows names as typed, also those GBK cannot spell (Korean,
// emoji), whatever code page pipes and files get: read back from the
// console's screen where the console lets itself be read.
TEST(StdStreams, AConsoleShowsNamesGbkCannotSpell) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE) << GetLastError();
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (!GetConsoleScreenBufferInfo(console, &before)) {
    CloseHandle(console);
    FreeConsole();
    GTEST_SKIP() << "this console has no screen to read back (wine without a display)";
  }
  const std::wstring name = L"C:\\\uD55C\uAD6D\\\uC6B0\uB9AC_\U0001F600.txt";
  {
    HandleOutBuf buf(console);
    buf.setCodePage(936);
    std::ostream out(&buf);
    out << "C:\\한국\\우리_\xF0\x9F\x98\x80.txt\n";
    out.flush();
    EXPECT_TRUE(out.good());
  }
  std::wstring shown(name.size(), L'\0');
  DWORD read = 0;
  const COORD start{0, before.dwCursorPosition.Y};
  const bool readable = ReadConsoleOutputCharacterW(console, shown.data(),
                                                    static_cast<DWORD>(shown.size()), start, &read);
  CloseHandle(console);
  FreeConsole();
  if (!readable || read == 0) GTEST_SKIP() << "this console cannot be read back";
  shown.resize(read);
  EXPECT_TRUE(shown == name) << wideToUtf8(shown);
}

TEST(StdStreams, AWriteToAClosedPipeFails) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  CloseHandle(read);
  HandleOutBuf buf(write);
  std::ostream out(&buf);
  out << "lost\n";
  out.flush();
  EXPECT_FALSE(out.good());
  CloseHandle(write);
}

TEST(StdStreams, APipeIsReadAsItIs) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  const std::string sent =
      "1380571\r\n\x1A"
      "1390000\n" +
      std::string(100000, '9');
  std::thread writer([&] {
    DWORD wrote = 0;
    WriteFile(write, sent.data(), static_cast<DWORD>(sent.size()), &wrote, nullptr);
    CloseHandle(write);
  });
  HandleInBuf buf(read);
  std::istream in(&buf);
  std::string got;
  char piece[4096];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    got.append(piece, static_cast<size_t>(in.gcount()));
  }
  writer.join();
  CloseHandle(read);
  EXPECT_FALSE(in.bad());
  EXPECT_TRUE(got == sent);
}

}  // namespace
}  // namespace haoduan::cli
