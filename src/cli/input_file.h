// A file the user names on the command line (a segment list, an opt-out
// list), read once from its start to its end. The platform's file functions
// live behind this class, one backend each (input_file_posix.cpp,
// input_file_win32.cpp), so the readers above it hold no system calls.
//
// One thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace haoduan::cli {

class InputFile {
 public:
  // Opens the file named by utf8Name for reading; see error() when it could
  // not be opened.
  explicit InputFile(const std::string& utf8Name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const;
  // Why the last call failed, errno-style (ENOENT, EACCES, EISDIR, EBUSY for
  // a file another program holds for itself, ...); 0 when none did.
  int error() const { return error_; }
  // The size of a regular file; nothing for other kinds (a pipe, a device).
  std::optional<uint64_t> size() const;
  // Up to n bytes: how many were read, 0 at the end, -1 on failure (see
  // error(); EINTR when a signal came first: the read may be tried again).
  std::ptrdiff_t read(char* buffer, size_t n);

 private:
  std::intptr_t handle_;
  int error_ = 0;
};

}  // namespace haoduan::cli
