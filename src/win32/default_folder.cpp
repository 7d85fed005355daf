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

std::wstring programFolder() {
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

std::wstring documentsFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path != nullptr) {
    folder = path;
  }
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

DefaultFolderPlaces currentDefaultFolderPlaces() {
  DefaultFolderPlaces places;
  places.programFolder = programFolder();
  places.documents = documentsFolder();
  places.writable = mayCreateFilesIn;
  return places;
}

Text chooseDefaultFolder(const DefaultFolderPlaces& places) {
  const auto writable = places.writable ? places.writable : mayCreateFilesIn;
  if (writable(places.programFolder)) return Text();
  std::wstring documents = places.documents;
  while (!documents.empty() && (documents.back() == L'\\' || documents.back() == L'/')) {
    documents.pop_back();
  }
  if (documents.empty() || !writable(documents)) return Text();
  const Text gbk = wideToGbk(documents);
  if (gbkToWide(gbk) != documents) return Text();
  return gbk;
}

}  // namespace haoduan::win32
