// Where generated numbers go: a file appended to, standard output, any open
// descriptor, or memory in tests. Every writer of numbers writes through one.
//
// The platform's file functions live behind this interface (one backend per
// platform), so the writers above it hold no system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text/status.h"
#include "text/text.h"

namespace haoduan {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all n bytes, retrying short writes and interruptions. Returns 0,
  // or the errno-style code of the failure (EIO for a write that wrote nothing);
  // *written counts the bytes that did reach the destination either way.
  virtual int write(const char* bytes, size_t n, size_t* written) = 0;
  // Removes the last `bytes` bytes this sink wrote (a block cut short).
  // Returns 0, or why it could not (ESPIPE where the destination cannot be
  // cut back, such as a pipe).
  virtual int cutBack(uint64_t bytes) = 0;
  // Finishes the destination (closes a file). Returns 0 or the failure.
  virtual int close() { return 0; }
  // The bytes a file held when it was opened (0 for anything else): what
  // the new numbers go after.
  virtual uint64_t sizeAtOpen() const { return 0; }
};

// How a file for numbers is opened. No way ever truncates a file.
enum class FileOpening : std::uint8_t {
  // Appends, creating a missing file empty. The program made up the name, so
  // a symbolic link standing there is refused (ELOOP): in a shared folder it
  // may be someone else's, pointing at any file.
  appendComposed,
  // Appends to a name the user gave: a link is followed to the file it
  // names, but a file is never created through a link that points nowhere
  // (ENOLINK).
  appendNamed,
  // Creates a new file only: EEXIST when the name is taken, ELOOP when a
  // link stands there. Two runs can never both write the same file.
  createNew,
};

// Opens fileName (GBK) as `how` says into *sink. On failure *sink is null
// and the status an ioError (fileError) whose systemError() is the
// errno-style reason: EEXIST, ELOOP and ENOLINK as said above.
Status openOutputFile(const Text& fileName, FileOpening how, std::unique_ptr<OutputSink>* sink);
// The same for a name in UTF-8: a name typed on a command line may hold
// characters GBK lacks (Korean, emoji), which the file system takes.
Status openOutputFileUtf8(const std::string& utf8Name, FileOpening how,
                          std::unique_ptr<OutputSink>* sink);

// Writes to a descriptor the caller keeps open (standard output).
std::unique_ptr<OutputSink> descriptorSink(int fd);

// Collects the bytes in memory (tests, small outputs); never fails unless
// given a limit, past which it fails with ENOSPC after writing up to it.
class MemorySink : public OutputSink {
 public:
  explicit MemorySink(size_t limit = SIZE_MAX) : limit_(limit) {}
  int write(const char* bytes, size_t n, size_t* written) override;
  int cutBack(uint64_t bytes) override;
  const std::string& bytes() const { return data_; }

 private:
  size_t limit_;
  std::string data_;
};

}  // namespace haoduan
