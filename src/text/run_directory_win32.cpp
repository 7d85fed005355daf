// Where the program lives, on Windows: the module file name of the .exe.
#include <windows.h>

#include <string>

#include "text/text.h"
#include "text/wide_text.h"

namespace haoduan {

std::wstring programFolderWide() {
  // The name may be longer than MAX_PATH (long-path prefixes): grow until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

Text getRunDirectory() {
  return wideToGbk(programFolderWide());
}

const Text& pathSeparator() {
  static const Text separator = "\\";
  return separator;
}

}  // namespace haoduan
