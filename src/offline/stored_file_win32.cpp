// The data folder's files on Windows: LockFileEx on a lock file for the
// writer's lock, CreateFileW CREATE_NEW for a new file, FlushFileBuffers,
// and MoveFileExW with MOVEFILE_WRITE_THROUGH, which returns once the
// rename is on the disk.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "numbers/write_status.h"
#include "offline/stored_file.h"
#include "text/encoding.h"
#include "text/wide_text.h"

namespace haoduan::stored_file {
namespace {

// Every path handed to a Win32 call below goes through fileSystemPath.
std::wstring systemPath(const std::filesystem::path& path) {
  return fileSystemPath(path.wstring());
}

// The Win32 error is mapped to an errno first, so the reason reads the same as on POSIX.
std::string reasonOf(DWORD error) {
  return gbkToUtf8(fileErrorReason(errnoOfWin32Error(error)));
}

// A failed step of a new file, with the system's error.
Status failedWith(DWORD error) {
  // The code kept in the Status is the Win32 error itself, not the mapped errno.
  return Status::ioError(reasonOf(error), static_cast<int>(error));
}

// Handles are stored as intptr_t; -1, the bits of INVALID_HANDLE_VALUE, marks none.
HANDLE handleOf(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

Status readWhole(const std::filesystem::path& path, std::uintmax_t most, std::string* bytes,
                 std::uintmax_t* size, const std::function<void()>& afterOpen) {
  *size = 0;
  // FILE_SHARE_DELETE: an import may rename a new file over this one while
  // it is read; the open handle keeps reading the old one.
  const HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file and a missing folder on the path both report as missing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? missingFile()
               : readFailed(static_cast<int>(error));
  }
  if (afterOpen) afterOpen();
  // Starts as a failure, so any path that does not reach the success below, such as a short read
  // or an extra byte, reports a failed read with error 0.
  Status status = readFailed(0);
  LARGE_INTEGER length{};
  // Anything that is not a disk file, such as a pipe or a console, is refused as not regular.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    status = notRegularFile();
  } else if (!GetFileSizeEx(h, &length)) {
    status = readFailed(static_cast<int>(GetLastError()));
  } else {
    *size = static_cast<std::uintmax_t>(length.QuadPart);
    if (*size > most) {
      status = fileTooLarge();
    } else {
      std::string out(static_cast<std::size_t>(*size), '\0');
      std::size_t done = 0;
      while (done < out.size()) {
        DWORD got = 0;
        // ReadFile takes a DWORD count, so the file is read in pieces of at most 1 GiB (1 << 30).
        const DWORD piece =
            static_cast<DWORD>(out.size() - done > (1u << 30) ? (1u << 30) : out.size() - done);
        // A failure or a zero-byte read ends the loop, and the done check below catches it.
        if (!ReadFile(h, out.data() + done, piece, &got, nullptr) || got == 0) break;
        done += got;
      }
      char extra;
      DWORD got = 0;
      // One more read must return 0 bytes; a file that grew after it was sized fails here.
      const bool atEnd = ReadFile(h, &extra, 1, &got, nullptr) && got == 0;
      if (done == out.size() && atEnd) {
        *bytes = std::move(out);
        status = Status();
      }
    }
  }
  CloseHandle(h);
  return status;
}

// Read whole: a mapping would keep the file from being replaced by the
// next import.
MappedFile::~MappedFile() = default;

// Reads into copy_ through readWhole; the size it reports is not kept.
Status MappedFile::open(const std::filesystem::path& path, std::uintmax_t most,
                        const std::function<void()>& afterOpen) {
  std::uintmax_t size = 0;
  return readWhole(path, most, &copy_, &size, afterOpen);
}

// A view of copy_, valid until the object is destroyed or opened again.
std::string_view MappedFile::bytes() const {
  return copy_;
}

FolderLock::Outcome FolderLock::take(const std::filesystem::path& lockFile) {
  // OPEN_ALWAYS creates the lock file when it is missing. All sharing is allowed, so that the byte
  // lock, not the open, decides who writes.
  const HANDLE h = CreateFileW(systemPath(lockFile).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Outcome::failed;
  // A lock of the handle: a second handle, in this process or another, is
  // refused.
  OVERLAPPED at{};
  // Locks one byte at offset 0 without waiting. ERROR_LOCK_VIOLATION or ERROR_IO_PENDING means
  // busy; any other error means failed.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Outcome::busy
                                                                      : Outcome::failed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return Outcome::taken;
}

FolderLock::~FolderLock() {
  if (handle_ != -1) CloseHandle(handleOf(handle_));  // closing releases the lock
}

Status NewFile::create(const std::filesystem::path& folder, const std::string& prefix) {
  std::random_device random;
  // Up to 32 names from the process id and a random number. Only the two "exists" errors try
  // another name; any other error stops at once.
  for (int attempt = 0; attempt < 32; ++attempt) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%lu-%08x",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned>(random()));
    const std::filesystem::path candidate = folder / (prefix + unique + ".part");
    // CREATE_NEW fails on any name that exists, a link included.
    const HANDLE h = CreateFileW(systemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      path_ = candidate;
      return Status();
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return failedWith(error);
    }
  }
  return Status::ioError("找不到可用的临时文件名");
}

Status NewFile::write(std::string_view bytes) {
  const HANDLE h = handleOf(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a DWORD count, so bytes go out in pieces of at most 1 GiB. FlushFileBuffers
    // must succeed before success is returned.
    const DWORD piece =
        static_cast<DWORD>(bytes.size() - done > (1u << 30) ? (1u << 30) : bytes.size() - done);
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, piece, &wrote, nullptr) || wrote == 0) {
      return failedWith(GetLastError());
    }
    done += wrote;
  }
  if (!FlushFileBuffers(h)) {
    return failedWith(GetLastError());
  }
  return Status();
}

Status NewFile::readBack(std::string* bytes) {
  const HANDLE h = handleOf(handle_);
  LARGE_INTEGER length{};
  LARGE_INTEGER zero{};
  // Writing left the position at the end, so it is moved back to 0 before the whole file is read
  // through the same handle.
  if (!GetFileSizeEx(h, &length) || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) {
    return failedWith(GetLastError());
  }
  std::string out(static_cast<std::size_t>(length.QuadPart), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    const DWORD piece =
        static_cast<DWORD>(out.size() - done > (1u << 30) ? (1u << 30) : out.size() - done);
    if (!ReadFile(h, out.data() + done, piece, &got, nullptr)) {
      return failedWith(GetLastError());
    }
    if (got == 0) {
      return Status::ioError("文件比写入的短");
    }
    done += got;
  }
  *bytes = std::move(out);
  return Status();
}

Status NewFile::replace(const std::filesystem::path& target) {
  // The handle is closed before the move, so that the move does not meet this process's own open
  // handle.
  close();
  const std::wstring from = systemPath(path_);
  const std::wstring to = systemPath(target);
  // A reader holds the old file for a moment at most: ask again a few times.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      renamed_ = true;
      return Status();
    }
    const DWORD error = GetLastError();
    // Only access-denied and sharing-violation errors are retried: 21 tries at most, 50 ms apart,
    // about one second in all. Any other error fails at once.
    if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
      return failedWith(error);
    }
    Sleep(50);
  }
}

void NewFile::close() {
  if (handle_ != -1) CloseHandle(handleOf(handle_));
  handle_ = -1;
}

NewFile::~NewFile() {
  close();
  // A part file that never replaced its target is deleted; a failed delete is ignored.
  if (!path_.empty() && !renamed_) DeleteFileW(systemPath(path_).c_str());
}

void flushFolder(const std::filesystem::path&) {
  // MOVEFILE_WRITE_THROUGH and DeleteFileW leave nothing of the folder to flush.
}

// The stamp is built from the size, the last-write time and the change time (both in 100 ns
// units), and the file index XORed with the volume serial shifted 40 bits.
FileStamp stampOf(const std::filesystem::path& path) {
  // Attributes only: opening never stands in the way of a writer or renamer.
  const HANDLE h = CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0 &&
                  GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(h);
  if (!ok) return {};
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const std::uint64_t time =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  const std::uint64_t identity =
      ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) ^
      (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 40);
  return {true, size,
          stampMark(time, static_cast<std::uint64_t>(basic.ChangeTime.QuadPart), identity)};
}

std::filesystem::path userDataFolder() {
  // Only a non-empty APPDATA is used, with no fallback; otherwise the folder is empty.
  if (const wchar_t* appData = _wgetenv(L"APPDATA"); appData != nullptr && *appData != 0) {
    return std::filesystem::path(appData) / "haoduan";
  }
  return std::filesystem::path();
}

std::string_view unsetDataFolderReason() {
  return "没有设置 APPDATA";
}

int utcMonthNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // gmtime_s takes its arguments in the opposite order to gmtime_r; the month formula is the same
  // as on POSIX.
  gmtime_s(&parts, &now);
  return (parts.tm_year + 1900) * 12 + parts.tm_mon + 1;
}

}  // namespace haoduan::stored_file
