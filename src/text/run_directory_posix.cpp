// Where the program lives, on Linux: the link /proc/self/exe.
#include <unistd.h>

#include <string>

#include "text/encoding.h"
#include "text/text.h"

namespace haoduan {

Text getRunDirectory() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return Text();
  path.resize(static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Text();
  return utf8ToGbk(path.substr(0, slash));
}

const Text& pathSeparator() {
  static const Text separator = "/";
  return separator;
}

}  // namespace haoduan
