// Files and descriptors on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "numbers/output_sink.h"
#include "numbers/write_status.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

class DescriptorSink : public OutputSink {
 public:
  DescriptorSink(int fd, bool owned, uint64_t sizeAtOpen = 0)
      : fd_(fd), owned_(owned), sizeAtOpen_(sizeAtOpen) {}
  ~DescriptorSink() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }

  int write(const char* bytes, size_t n, size_t* written) override {
    size_t done = 0;
    int err = 0;
    while (done < n) {
      ssize_t r = ::write(fd_, bytes + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (r == 0) {  // a regular file only does this when it cannot take more
        err = EIO;
        break;
      }
      done += static_cast<size_t>(r);
    }
    if (written) *written = done;
    return err;
  }

  int cutBack(uint64_t bytes) override {
    // Appending, the offset sits right after our last written byte.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0) return errno;
    if (static_cast<uint64_t>(end) < bytes) return EINVAL;
    const off_t keep = end - static_cast<off_t>(bytes);
    if (::ftruncate(fd_, keep) != 0) return errno;
    // A descriptor without O_APPEND would otherwise write past a hole.
    if (::lseek(fd_, keep, SEEK_SET) < 0) return errno;
    return 0;
  }

  int close() override {
    if (!owned_ || fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

  uint64_t sizeAtOpen() const override { return sizeAtOpen_; }

 private:
  int fd_;
  bool owned_;
  uint64_t sizeAtOpen_;
};

}  // namespace

namespace {

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The descriptor of fileName opened as `how` says, or -1 with errno set.
int openFor(const std::string& path, FileOpening how) {
  constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;
  switch (how) {
    case FileOpening::appendComposed:
      // O_NOFOLLOW fails with ELOOP on a link in the last place.
      return ::open(path.c_str(), kAppend | O_CREAT | O_NOFOLLOW, 0666);
    case FileOpening::appendNamed: {
      const int fd = ::open(path.c_str(), kAppend | O_CREAT | O_NOFOLLOW, 0666);
      if (fd >= 0 || errno != ELOOP) return fd;
      // The user's own link: followed, but never to create what it points at.
      const int linked = ::open(path.c_str(), kAppend);
      if (linked < 0 && errno == ENOENT) errno = ENOLINK;
      return linked;
    }
    case FileOpening::createNew: {
      // O_EXCL never follows a link and fails on any name that exists.
      const int fd = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST && isLink(path)) errno = ELOOP;
      return fd;
    }
  }
  errno = EINVAL;
  return -1;
}

}  // namespace

Status openOutputFile(const Text& fileName, FileOpening how, std::unique_ptr<OutputSink>* sink) {
  return openOutputFileUtf8(gbkToUtf8(fileName), how, sink);
}

Status openOutputFileUtf8(const std::string& utf8Name, FileOpening how,
                          std::unique_ptr<OutputSink>* sink) {
  sink->reset();
  // O_APPEND puts every write at the end, even if others write meanwhile.
  const int fd = openFor(utf8Name, how);
  if (fd < 0) return fileError(errno);
  struct stat st {};
  const uint64_t size =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  *sink = std::make_unique<DescriptorSink>(fd, true, size);
  return Status();
}

std::unique_ptr<OutputSink> descriptorSink(int fd) {
  return std::make_unique<DescriptorSink>(fd, false);
}

}  // namespace haoduan
