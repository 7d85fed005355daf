// Files the user names, on POSIX systems: file names are UTF-8 bytes as they stand.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/input_file.h"

namespace haoduan::cli {

InputFile::InputFile(const std::string& utf8Name) {
  handle_ = ::open(utf8Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) error_ = errno;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::isOpen() const {
  return handle_ >= 0;
}

std::optional<uint64_t> InputFile::size() const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(info.st_size);
}

std::ptrdiff_t InputFile::read(char* buffer, size_t n) {
  {
    const ssize_t r = ::read(static_cast<int>(handle_), buffer, n);
    if (r >= 0) return r;
    // A signal wakes a read that waits on a pipe: the caller decides.
    error_ = errno;
    return -1;
  }
}

}  // namespace haoduan::cli
