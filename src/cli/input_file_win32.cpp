// Files the user names, on Windows: the UTF-8 name goes to CreateFileW as
// UTF-16, so Chinese names open whatever the system's code page.
#include <errno.h>
#include <windows.h>

#include "cli/input_file.h"
#include "text/wide_text.h"

namespace haoduan::cli {
namespace {

HANDLE handleOf(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

InputFile::InputFile(const std::string& utf8Name) {
  const std::wstring path = fileSystemPath(utf8ToWide(utf8Name));
  // Others may go on reading, writing, even renaming the file meanwhile, as
  // they may on the other platforms.
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  if (h != INVALID_HANDLE_VALUE) return;
  error_ = errnoOfWin32Error(GetLastError());
  // A folder refuses to open as a file the way a protected file does.
  if (error_ == EACCES) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error_ = EISDIR;
    }
  }
}

InputFile::~InputFile() {
  if (isOpen()) CloseHandle(handleOf(handle_));
}

bool InputFile::isOpen() const {
  return handleOf(handle_) != INVALID_HANDLE_VALUE;
}

std::optional<uint64_t> InputFile::size() const {
  LARGE_INTEGER bytes{};
  if (!isOpen() || GetFileType(handleOf(handle_)) != FILE_TYPE_DISK ||
      !GetFileSizeEx(handleOf(handle_), &bytes)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(bytes.QuadPart);
}

std::ptrdiff_t InputFile::read(char* buffer, size_t n) {
  const DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD got = 0;
  if (ReadFile(handleOf(handle_), buffer, ask, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  // The writer of a pipe went away: that is its end.
  if (error == ERROR_BROKEN_PIPE) return 0;
  error_ = errnoOfWin32Error(error);
  return -1;
}

}  // namespace haoduan::cli
