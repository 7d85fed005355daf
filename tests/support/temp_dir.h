// A temporary folder for a test, removed with everything in it when the
// object goes out of scope.
#pragma once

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

// The whole content of a file (UTF-8 path); empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace haoduan::test
