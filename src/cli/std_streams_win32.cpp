#include "cli/std_streams_win32.h"

#include <errno.h>

#include <cstring>
#include <ios>

#include "text/utf8_text.h"
#include "text/wide_text.h"

namespace haoduan::cli {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

unsigned defaultTextCodePage() {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  return codePage == 936 || codePage == 54936 ? codePage : 0;
}

void HandleOutBuf::setCodePage(unsigned codePage) {
  sync();
  codePage_ = codePage;
}

void HandleOutBuf::setTextLineEnds(bool crlf) {
  sync();
  crlf_ = crlf;
}

// Text to a file or pipe: LF becomes CR LF (one already after a CR stays),
// then the code page, if one is set.
bool HandleOutBuf::writeText(const char* p, size_t n) {
  if (!crlf_) return converting() ? writeConverted(p, n) : writeBytes(p, n);
  std::string text;
  text.reserve(n + n / 16);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n' && !afterCr_) text += '\r';
    text += p[i];
    afterCr_ = p[i] == '\r';
  }
  return converting() ? writeConverted(text.data(), text.size())
                      : writeBytes(text.data(), text.size());
}

bool HandleOutBuf::writeConverted(const char* p, size_t n) {
  const std::wstring wide = utf8ToWide(std::string_view(p, n));
  if (wide.empty()) return true;
  const int bytes = WideCharToMultiByte(codePage_, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage_, 0, wide.data(), static_cast<int>(wide.size()), converted.data(),
                      bytes, nullptr, nullptr);
  return writeBytes(converted.data(), converted.size());
}

HandleOutBuf::HandleOutBuf(HANDLE handle)
    : handle_(handle), console_(isConsole(handle)), buffer_(kBufferBytes, '\0') {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

HandleOutBuf::~HandleOutBuf() {
  drain();
}

bool HandleOutBuf::failWith(unsigned long win32Error) {
  if (error_ == 0) error_ = win32Error != 0 ? errnoOfWin32Error(win32Error) : EIO;
  return false;
}

bool HandleOutBuf::writeBytes(const char* p, size_t n) {
  while (n > 0) {
    const DWORD piece = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD wrote = 0;
    if (!WriteFile(handle_, p, piece, &wrote, nullptr)) return failWith(GetLastError());
    if (wrote == 0) return failWith(0);
    p += wrote;
    n -= wrote;
  }
  return true;
}

bool HandleOutBuf::writeConsole(const char* p, size_t n) {
  const std::wstring text = utf8ToWide(std::string_view(p, n));
  const wchar_t* w = text.data();
  size_t left = text.size();
  while (left > 0) {
    // Older consoles refuse one call of much more than this.
    DWORD piece = left > 8192 ? 8192 : static_cast<DWORD>(left);
    // Never split a surrogate pair between two calls.
    if (piece < left && w[piece - 1] >= 0xD800 && w[piece - 1] <= 0xDBFF) --piece;
    DWORD wrote = 0;
    if (!WriteConsoleW(handle_, w, piece, &wrote, nullptr)) return failWith(GetLastError());
    if (wrote == 0) return failWith(0);
    w += wrote;
    left -= wrote;
  }
  return true;
}

bool HandleOutBuf::drain() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  size_t done = n;
  if (!failed_ && n > 0) {
    if (console_) {
      done = utf8WholeBytes(std::string_view(pbase(), n));
      failed_ = !writeConsole(pbase(), done);
    } else if (converting()) {
      done = utf8WholeBytes(std::string_view(pbase(), n));
      failed_ = !writeText(pbase(), done);
    } else {
      failed_ = !writeText(pbase(), n);
    }
  }
  // A character cut at the end moves to the front and waits for the rest.
  const size_t kept = failed_ ? 0 : n - done;
  std::memmove(buffer_.data(), buffer_.data() + done, kept);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(kept));
  return !failed_;
}

HandleOutBuf::int_type HandleOutBuf::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize HandleOutBuf::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  // Large pieces (blocks of numbers) to a pipe or file skip the copy.
  if (!console_ && !converting() && !crlf_ && static_cast<size_t>(n) >= buffer_.size()) {
    if (!drain() || !writeBytes(s, static_cast<size_t>(n))) {
      failed_ = true;
      return 0;
    }
    return n;
  }
  while (done < n) {
    if (epptr() == pptr() && !drain()) break;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize piece = n - done < room ? n - done : room;
    std::memcpy(pptr(), s + done, static_cast<size_t>(piece));
    pbump(static_cast<int>(piece));
    done += piece;
  }
  return done;
}

int HandleOutBuf::sync() {
  return drain() ? 0 : -1;
}

HandleInBuf::HandleInBuf(HANDLE handle) : handle_(handle), console_(isConsole(handle)) {}

HandleInBuf::int_type HandleInBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  buffer_.clear();
  while (buffer_.empty() && !ended_) {
    if (console_) {
      wchar_t wide[4096];
      DWORD got = 0;
      if (!ReadConsoleW(handle_, wide, 4096, &got, nullptr)) {
        throw std::ios_base::failure("ReadConsoleW failed");
      }
      if (got == 0) {
        ended_ = true;
        break;
      }
      std::wstring_view text(wide, got);
      // Ctrl+Z is the console's end of input.
      if (const size_t z = text.find(L'\x1A'); z != std::wstring_view::npos) {
        text = text.substr(0, z);
        ended_ = true;
      }
      // A surrogate pair cut by the read waits for its second half.
      std::wstring whole = pendingHalf_ + std::wstring(text);
      pendingHalf_.clear();
      if (!ended_ && !whole.empty() && whole.back() >= 0xD800 && whole.back() <= 0xDBFF) {
        pendingHalf_ = whole.back();
        whole.pop_back();
      }
      buffer_ = wideToUtf8(whole);
    } else {
      buffer_.resize(kBufferBytes);
      DWORD got = 0;
      if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got, nullptr)) {
        const DWORD error = GetLastError();
        buffer_.clear();
        // The writer of a pipe went away: that is its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
          ended_ = true;
          break;
        }
        throw std::ios_base::failure("ReadFile failed");
      }
      buffer_.resize(got);
      if (got == 0) ended_ = true;
    }
  }
  if (buffer_.empty()) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace haoduan::cli
