// The files of the user's data folder, as a small database keeps its own:
// one writer at a time by a lock on the folder, a new file made under a name
// of our own (never through a name that already exists, a link included),
// flushed to disk, read back from what was written, and renamed over the old
// one, the folder flushed after. A reader opens once and sizes what it
// opened. One backend per platform (stored_file_posix.cpp,
// stored_file_win32.cpp); internal to this folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "text/status.h"

namespace haoduan::stored_file {

// How the readers fail, in the same words on every platform: notFound when
// nothing is at the name; invalidArgument for what is no regular file, or
// is larger than asked for; ioError, with the system's error where it gave
// one, when reading fails.
inline Status missingFile() {
  return Status::notFound("文件不存在");
}
inline Status notRegularFile() {
  return Status::invalidArgument("不是可读的普通文件");
}
inline Status fileTooLarge() {
  return Status::invalidArgument("文件太大");
}
inline Status readFailed(int systemError) {
  return Status::ioError("读取失败", systemError);
}

// What tells one version of a file from another, for the image made from
// it: its size, and a mark of its modification time, its change time (as
// finely as the system keeps them) and its identity, so that another file
// renamed or copied over the name changes the stamp even within one second
// and at the same size. The change time is the system's own: a file written
// in place with its modification time set back still shows. (Hashing the
// file's bytes would show it too, but costs far more at every start.)
struct FileStamp {
  bool ok = false;  // false when the file cannot be looked at
  std::uint64_t size = 0;
  std::int64_t mark = 0;
};
FileStamp stampOf(const std::filesystem::path& path);

// Mixes a modification time, a change time and a file's identity into one
// mark.
inline std::int64_t stampMark(std::uint64_t time, std::uint64_t change, std::uint64_t identity) {
  const std::uint64_t c = change * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::int64_t>(time ^ ((c << 29) | (c >> 35)) ^
                                   (identity * 0x9E3779B97F4A7C15ull));
}

// The whole of a regular file of at most `most` bytes, opened once and sized
// by the open file; *size is the size found (also when too large). Fails as
// said above.
// afterOpen, when given, runs between the opening and the reading (tests
// force an ordering with it).
Status readWhole(const std::filesystem::path& path, std::uintmax_t most, std::string* bytes,
                 std::uintmax_t* size, const std::function<void()>& afterOpen = {});

// A regular file of at most `most` bytes, read where it lies: mapped
// read-only where the platform maps files cheaply (POSIX), else read whole
// (Windows). The bytes stay valid while the object lives; a file renamed
// over the name meanwhile does not change them.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  // afterOpen as for readWhole.
  Status open(const std::filesystem::path& path, std::uintmax_t most,
              const std::function<void()>& afterOpen = {});
  std::string_view bytes() const;

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
};

// The writer's lock on a folder, held while the object lives.
class FolderLock {
 public:
  enum class Outcome { taken, busy, failed };
  // Takes the lock (the file `lockFile`, made when missing and never
  // removed) without waiting: busy while another writer, in this process
  // or another, holds it.
  Outcome take(const std::filesystem::path& lockFile);
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  std::intptr_t handle_ = -1;
};

// A new file of our own in a folder; removed again unless it replaced its
// target.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Each step fails as an ioError with the system's reason and error.
  // Makes "<prefix><unique>.part" in folder, exclusively; an existing name
  // (a file, a link) is never opened, another name is tried instead.
  Status create(const std::filesystem::path& folder, const std::string& prefix);
  // Writes all of bytes and flushes them to the disk.
  Status write(std::string_view bytes);
  // What the file holds now, read through the open file.
  Status readBack(std::string* bytes);
  // Renames the file over target in one step and flushes the folder.
  Status replace(const std::filesystem::path& target);
  const std::filesystem::path& path() const { return path_; }

 private:
  void close();
  std::intptr_t handle_ = -1;
  std::filesystem::path path_;
  bool renamed_ = false;
};

// The user's data folder for this program ($XDG_DATA_HOME/haoduan or
// ~/.local/share/haoduan; %APPDATA%\haoduan on Windows), or empty where the
// environment names none.
std::filesystem::path userDataFolder();
// What is unset when userDataFolder() is empty (UTF-8), for a message.
std::string_view unsetDataFolderReason();

// This month by the clock (UTC), as year * 12 + month.
int utcMonthNumber();

// Flushes a folder's entries (a removal, a rename) to the disk; where the
// platform does that with the change itself, nothing.
void flushFolder(const std::filesystem::path& folder);

}  // namespace haoduan::stored_file
