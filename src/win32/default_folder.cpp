#include "win32/default_folder.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "text/wide_text.h"

namespace haoduan::win32 {
namespace {

// A file made and dropped at once tells more than the folder's attributes:
// access lists decide, and they are the system's to read.
bool mayCreateFilesIn(const std::wstring& folder) {
  if (folder.empty()) return false;
  const std::wstring probe =
      folder + L"\\haoduan-write-test-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  const HANDLE h = CreateFileW(fileSystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::wstring knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) folder = path;
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::wstring downloadsFolder() {
  return knownFolder(FOLDERID_Downloads);
}

DefaultFolderPlaces currentDefaultFolderPlaces() {
  DefaultFolderPlaces places;
  places.programFolder = wideToUtf8(programFolderWide());
  places.documents = wideToUtf8(knownFolder(FOLDERID_Documents));
  places.usable = [](const std::string& folder) { return mayCreateFilesIn(utf8ToWide(folder)); };
  return places;
}

}  // namespace haoduan::win32
