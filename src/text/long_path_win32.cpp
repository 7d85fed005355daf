// Paths past MAX_PATH: the Win32 file functions take them only in the form
// \\?\C:\... (unless the system has long paths switched on), which in turn
// takes no relative parts, no "/" and no "." or "..": GetFullPathNameW
// settles all of that first.
#include <windows.h>

#include "text/wide_text.h"

namespace haoduan {

std::wstring fileSystemPath(const std::wstring& path) {
  // A folder's own limit is 12 less (room for an 8.3 name inside it).
  if (path.size() < MAX_PATH - 12) return path;
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return path;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

}  // namespace haoduan
