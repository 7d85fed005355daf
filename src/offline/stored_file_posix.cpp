// The data folder's files on POSIX systems: flock for the writer's lock,
// O_CREAT|O_EXCL|O_NOFOLLOW for a new file, fsync of file and folder.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "numbers/write_status.h"
#include "offline/stored_file.h"
#include "text/encoding.h"

namespace haoduan::stored_file {
namespace {

// The text from fileErrorReason is converted from GBK to UTF-8 for the Status.
std::string reasonOf(int err) {
  return gbkToUtf8(fileErrorReason(err));
}

// A failed step of a new file, with the system's error.
Status failedWith(int err) {
  return Status::ioError(reasonOf(err), err);
}

// Retries an open that a signal interrupted. O_CLOEXEC is always added, so the descriptor is not
// inherited across exec.
int openNoInterrupt(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// The order is open, then the afterOpen hook, then fstat on the open descriptor. The type and size
// checked therefore belong to the file actually read, even if the name is replaced after the open.
Status readWhole(const std::filesystem::path& path, std::uintmax_t most, std::string* bytes,
                 std::uintmax_t* size, const std::function<void()>& afterOpen) {
  *size = 0;
  // O_NONBLOCK: a FIFO at the name must not hang the open.
  const int fd = openNoInterrupt(path.c_str(), O_RDONLY | O_NONBLOCK);
  // ENOTDIR, where part of the path is not a folder, is reported as missing just like ENOENT.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? missingFile() : readFailed(errno);
  if (afterOpen) afterOpen();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return readFailed(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegularFile();
  }
  *size = static_cast<std::uintmax_t>(st.st_size);
  if (*size > most) {
    ::close(fd);
    return fileTooLarge();
  }
  // The buffer is sized by fstat. For an empty file the loop is skipped, and only the end check
  // below remains.
  std::string out(static_cast<std::size_t>(*size), '\0');
  std::size_t done = 0;
  int error = 0;
  while (done < out.size()) {
    const ssize_t r = ::read(fd, out.data() + done, out.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) error = errno;
    // An early end (r == 0) or an error ends the loop. Either way done falls short and the read
    // fails.
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  // A file that shrank or grew while read is not the file that was sized.
  char extra;
  // One more read must hit the end of the file. For example, a file sized at 100 bytes that has
  // grown to 120 returns 1 here and fails; error is then 0.
  const bool whole = done == out.size() && ::read(fd, &extra, 1) == 0;
  ::close(fd);
  if (!whole) return readFailed(error);
  *bytes = std::move(out);
  return Status();
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) ::munmap(map_, size_);
}

// Makes the same checks as readWhole, then closes the descriptor after mapping. A mapping stays
// usable after its descriptor is closed.
Status MappedFile::open(const std::filesystem::path& path, std::uintmax_t most,
                        const std::function<void()>& afterOpen) {
  const int fd = openNoInterrupt(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? missingFile() : readFailed(errno);
  if (afterOpen) afterOpen();
  struct stat st {};
  Status status;
  if (::fstat(fd, &st) != 0) {
    status = readFailed(errno);
  } else if (!S_ISREG(st.st_mode)) {
    status = notRegularFile();
  } else if (static_cast<std::uintmax_t>(st.st_size) > most) {
    status = fileTooLarge();
  } else if (st.st_size > 0) {
    // MAP_PRIVATE: the file's pages, never written through.
    void* map =
        ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      status = readFailed(errno);
    } else {
      // Set only on success. An empty file is never mapped: map_ stays null, bytes() is empty and
      // the status is ok.
      map_ = map;
      size_ = static_cast<std::size_t>(st.st_size);
    }
  }
  ::close(fd);
  return status;
}

std::string_view MappedFile::bytes() const {
  return map_ == nullptr ? std::string_view()
                         : std::string_view(static_cast<const char*>(map_), size_);
}

FolderLock::Outcome FolderLock::take(const std::filesystem::path& lockFile) {
  // With O_NOFOLLOW, a symbolic link at the lock's name fails the open, which is reported as
  // failed.
  const int fd = openNoInterrupt(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return Outcome::failed;
  // flock belongs to the open file, so a second opening in this same
  // process is refused as well as one in another process.
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  // EWOULDBLOCK means another holder has the lock, so busy. Any other error is failed. On success
  // the descriptor is kept in handle_ for as long as the lock is held.
  if (r != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? Outcome::busy : Outcome::failed;
  }
  handle_ = fd;
  return Outcome::taken;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Status NewFile::create(const std::filesystem::path& folder, const std::string& prefix) {
  std::random_device random;
  // Up to 32 names built from the process id and a random number. EEXIST (any existing name) or
  // ELOOP (a link) leads to another name; any other error stops at once.
  for (int attempt = 0; attempt < 32; ++attempt) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    const std::filesystem::path candidate = folder / (prefix + unique + ".part");
    const int fd = openNoInterrupt(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      handle_ = fd;
      path_ = candidate;
      return Status();
    }
    if (errno != EEXIST && errno != ELOOP) {
      return failedWith(errno);
    }
  }
  return Status::ioError("找不到可用的临时文件名");
}

Status NewFile::write(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0 && errno == EINTR) continue;
    // A write that returns 0 is reported as ENOSPC. fsync runs only after every byte has been
    // written, before success is reported.
    if (r <= 0) {
      return failedWith(r < 0 ? errno : ENOSPC);
    }
    done += static_cast<std::size_t>(r);
  }
  if (::fsync(fd) != 0) {
    return failedWith(errno);
  }
  return Status();
}

Status NewFile::readBack(std::string* bytes) {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return failedWith(errno);
  }
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    // pread at explicit offsets, so the file position left by write does not matter. The size
    // comes from fstat on the same descriptor, and an early end is reported as a file shorter than
    // what was written.
    const ssize_t r = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      return Status::ioError(r < 0 ? reasonOf(errno) : "文件比写入的短");
    }
    done += static_cast<std::size_t>(r);
  }
  *bytes = std::move(out);
  return Status();
}

Status NewFile::replace(const std::filesystem::path& target) {
  // The descriptor is closed first. renamed_ keeps the destructor from unlinking, and the folder
  // is flushed so the rename itself reaches the disk.
  close();
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return failedWith(errno);
  }
  renamed_ = true;
  flushFolder(target.parent_path());
  return Status();
}

void NewFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  // Reset to -1 so that a second close, from replace and then the destructor, does nothing.
  handle_ = -1;
}

NewFile::~NewFile() {
  close();
  // A part file that never replaced its target, for example after a failed write, is removed.
  if (!path_.empty() && !renamed_) ::unlink(path_.c_str());
}

void flushFolder(const std::filesystem::path& folder) {
  const int fd = openNoInterrupt(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // A folder that cannot be opened, or an fsync that fails, is silently ignored.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileStamp stampOf(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links. When stat fails, the default stamp with ok false is returned.
  if (::stat(path.c_str(), &st) != 0) return {};
  const auto time = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                    static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  const auto change = static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
                      static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
  // The device is shifted 40 bits left before the XOR, so that the same inode number on another
  // device gives another identity.
  const auto identity =
      static_cast<std::uint64_t>(st.st_ino) ^ (static_cast<std::uint64_t>(st.st_dev) << 40);
  return {true, static_cast<std::uint64_t>(st.st_size), stampMark(time, change, identity)};
}

std::filesystem::path userDataFolder() {
  // XDG_DATA_HOME is used only when it is absolute (it starts with '/'). A relative or empty value
  // falls back to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return std::filesystem::path(xdg) / "haoduan";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
    return std::filesystem::path(home) / ".local" / "share" / "haoduan";
  }
  return std::filesystem::path();
}

std::string_view unsetDataFolderReason() {
  return "没有设置 HOME 或 XDG_DATA_HOME";
}

int utcMonthNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  // tm_mon counts from 0, so the +1 makes January month 1. The number rises by 1 each month and by
  // 12 each year.
  return (parts.tm_year + 1900) * 12 + parts.tm_mon + 1;
}

}  // namespace haoduan::stored_file
