// Files and descriptors on Windows: CreateFileW with the name converted to
// UTF-16 (from GBK by code page 936, or from UTF-8), so Chinese names work
// whatever the system code page, and with UTF-8 any name the system takes.
#include <errno.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "numbers/output_sink.h"
#include "numbers/write_status.h"
#include "text/encoding.h"
#include "text/wide_text.h"

namespace haoduan {
namespace {

class HandleSink : public OutputSink {
 public:
  HandleSink(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSink() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  int write(const char* bytes, size_t n, size_t* written) override {
    size_t done = 0;
    int err = 0;
    const bool file = GetFileType(handle_) == FILE_TYPE_DISK;
    while (done < n) {
      const DWORD piece = static_cast<DWORD>(n - done > (1u << 30) ? (1u << 30) : n - done);
      DWORD wrote = 0;
      BOOL ok;
      if (file && owned_) {
        // Offset all ones: at the end of the file, wherever others wrote meanwhile.
        OVERLAPPED at{};
        at.Offset = 0xFFFFFFFF;
        at.OffsetHigh = 0xFFFFFFFF;
        ok = WriteFile(handle_, bytes + done, piece, &wrote, &at);
      } else {
        ok = WriteFile(handle_, bytes + done, piece, &wrote, nullptr);
      }
      if (!ok) {
        err = errnoOfWin32Error(GetLastError());
        break;
      }
      if (wrote == 0) {
        err = EIO;
        break;
      }
      done += wrote;
    }
    if (written) *written = done;
    return err;
  }

  int cutBack(uint64_t bytes) override {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return ESPIPE;
    // After a write the file pointer sits right after our last byte.
    LARGE_INTEGER zero{};
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(handle_, zero, &end, FILE_CURRENT))
      return errnoOfWin32Error(GetLastError());
    if (static_cast<uint64_t>(end.QuadPart) < bytes) return EINVAL;
    LARGE_INTEGER keep{};
    keep.QuadPart = end.QuadPart - static_cast<LONGLONG>(bytes);
    if (!SetFilePointerEx(handle_, keep, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
      return errnoOfWin32Error(GetLastError());
    }
    return 0;
  }

  int close() override {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : errnoOfWin32Error(GetLastError());
  }

  uint64_t sizeAtOpen() const override { return sizeAtOpen_; }
  void setSizeAtOpen(uint64_t size) { sizeAtOpen_ = size; }

 private:
  HANDLE handle_;
  bool owned_;
  uint64_t sizeAtOpen_ = 0;
};

}  // namespace

namespace {

bool isReparsePoint(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool nameIsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE createFile(const std::wstring& path, DWORD disposition, DWORD flags) {
  // Others may read and write the file while we hold it.
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// The handle of path opened as `how` says, or INVALID_HANDLE_VALUE with
// *error set. OPEN_ALWAYS creates a missing file empty and never truncates one
// that exists; FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than
// what it points at, so a link is seen before anything is written through it.
HANDLE openFor(const std::wstring& path, FileOpening how, int* error) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  switch (how) {
    case FileOpening::appendComposed:
    case FileOpening::appendNamed:
      handle = createFile(path, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
      if (handle != INVALID_HANDLE_VALUE && isReparsePoint(handle)) {
        CloseHandle(handle);
        if (how == FileOpening::appendComposed) {
          *error = ELOOP;
          return INVALID_HANDLE_VALUE;
        }
        // The user's own link: followed, but never to create what it points at.
        handle = createFile(path, OPEN_EXISTING, 0);
        if (handle == INVALID_HANDLE_VALUE) {
          const int err = errnoOfWin32Error(GetLastError());
          *error = err == ENOENT ? ENOLINK : err;
          return handle;
        }
      }
      break;
    case FileOpening::createNew:
      // CREATE_NEW fails on any name that exists, a link included.
      handle = createFile(path, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
      if (handle == INVALID_HANDLE_VALUE &&
          (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        *error = nameIsReparsePoint(path) ? ELOOP : EEXIST;
        return handle;
      }
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    int err = errnoOfWin32Error(GetLastError());
    // A folder of that name refuses access like a protected file does.
    if (err == EACCES) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        err = EISDIR;
      }
    }
    *error = err;
  }
  return handle;
}

}  // namespace

Status openOutputFile(const Text& fileName, FileOpening how, std::unique_ptr<OutputSink>* sink) {
  return openOutputFileUtf8(gbkToUtf8(fileName), how, sink);
}

Status openOutputFileUtf8(const std::string& utf8Name, FileOpening how,
                          std::unique_ptr<OutputSink>* sink) {
  sink->reset();
  int err = 0;
  // Past 260 characters too.
  const HANDLE handle = openFor(fileSystemPath(utf8ToWide(utf8Name)), how, &err);
  if (handle == INVALID_HANDLE_VALUE) return fileError(err != 0 ? err : EIO);
  auto opened = std::make_unique<HandleSink>(handle, true);
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size)) {
    opened->setSizeAtOpen(static_cast<uint64_t>(size.QuadPart));
  }
  *sink = std::move(opened);
  return Status();
}

std::unique_ptr<OutputSink> descriptorSink(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return std::make_unique<HandleSink>(handle, false);
}

}  // namespace haoduan
