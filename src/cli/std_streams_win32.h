// The standard handles of a Windows process as C++ stream buffers, for the
// `haoduan` program's main.
//
// A pipe or a file gets number files byte for byte, and text with CR LF line
// ends, without the C library's text mode (its Ctrl+Z end of input); with a
// code page set, the UTF-8 text converted to that code page (GBK for Notepad
// and findstr). A console gets and gives
// UTF-16 (WriteConsoleW, ReadConsoleW), the only way it shows and takes Chinese right whatever its
// code page; the program's side stays UTF-8.
//
// Windows builds only. One thread per buffer.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace haoduan::cli {

// True when the handle is a console (GetConsoleMode succeeds on it).
bool isConsole(HANDLE handle);

// The code page text to a file or pipe goes out in by default: the console's
// output code page (the system's ANSI one without a console) where it can
// spell Chinese (936, 54936), else 0 for UTF-8: any other code page would
// turn every Chinese name into question marks.
unsigned defaultTextCodePage();

class HandleOutBuf : public std::streambuf {
 public:
  explicit HandleOutBuf(HANDLE handle);
  ~HandleOutBuf() override;
  // From now on a file or pipe gets the text in this code page (0 or
  // CP_UTF8: the bytes as they are); a console is unaffected.
  void setCodePage(unsigned codePage);
  // From now on a file or pipe gets text lines ended CR LF, as Windows
  // programs write them (on by default); off for number data, whose bytes
  // stay as they are. A console is unaffected.
  void setTextLineEnds(bool crlf);
  HandleOutBuf(const HandleOutBuf&) = delete;
  HandleOutBuf& operator=(const HandleOutBuf&) = delete;
  // Why the handle refused a write (errno-style: ENOSPC for a full disk,
  // EPIPE for a pipe whose reader went away), 0 while none did; the stream
  // only knows that a write failed.
  int lastError() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Hands over what the buffer holds; on a console a character cut at the
  // buffer's end waits for the rest of its bytes. False when the handle failed.
  bool drain();
  bool writeBytes(const char* p, size_t n);
  // Keeps why a write failed (the first reason; 0: it wrote nothing) and
  // returns false.
  bool failWith(unsigned long win32Error);
  bool writeConsole(const char* p, size_t n);
  bool writeConverted(const char* p, size_t n);
  bool converting() const { return !console_ && codePage_ != 0 && codePage_ != CP_UTF8; }
  bool writeText(const char* p, size_t n);

  HANDLE handle_;
  bool console_;
  bool failed_ = false;
  int error_ = 0;
  unsigned codePage_ = 0;
  bool crlf_ = true;
  bool afterCr_ = false;  // the last byte handed over was a CR
  std::string buffer_;
};

class HandleInBuf : public std::streambuf {
 public:
  explicit HandleInBuf(HANDLE handle);

 protected:
  int_type underflow() override;

 private:
  HANDLE handle_;
  bool console_;
  bool ended_ = false;
  std::string buffer_;
  std::wstring pendingHalf_;  // the first half of a surrogate pair a console read cut
};

}  // namespace haoduan::cli
