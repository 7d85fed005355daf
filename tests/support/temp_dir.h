// A temporary folder for a test, removed with everything in it when the
// object goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace haoduan::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder's path (UTF-8), without a trailing separator.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A UTF-8 path as std::filesystem's path type, and back: a plain string
// would be read in the system's code page on Windows.
std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& path);

// The whole content of a file (UTF-8 path); empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace haoduan::test
