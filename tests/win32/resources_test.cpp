// What both programs carry, read back from the built .exe files as Explorer
// and the loader read them: the icon in several sizes, the version
// information in Chinese, and the manifest.
// clang-format off
#include <windows.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "haoduan/version.h"
#include "text/wide_text.h"

namespace haoduan {
namespace {

// Converts a POSIX-style path to the form the Windows API takes, with every '/' turned to '\' and
// the result widened from UTF-8; for example "/tmp/x.exe" becomes "Z:\tmp\x.exe".
std::wstring windowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // wine's drive for /
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return utf8ToWide(path);
}

const std::string kPrograms[] = {HAODUAN_PROGRAM, HAODUAN_GUI_PROGRAM};

// Loads the image only as data and resources, so none of its code runs; handle stays null when
// loading fails, and the destructor frees only a non-null handle.
struct Module {
  explicit Module(const std::wstring& path)
      : handle(LoadLibraryExW(path.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  // Returns a resource's raw bytes, or an empty string when the type and name pair is absent.
  std::string resource(LPCWSTR type, LPCWSTR name) const {
    const HRSRC r = FindResourceW(handle, name, type);
    if (!r) return std::string();
    const HGLOBAL g = LoadResource(handle, r);
    return std::string(static_cast<const char*>(LockResource(g)), SizeofResource(handle, r));
  }
  HMODULE handle;
};

// Reads one string from the file's version block under the fixed language and code page key; any
// failure gives an empty string.
std::wstring versionString(const std::wstring& path, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<char> info(size);
  if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return std::wstring();
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return std::wstring();
  }
  // The reported length counts the terminating null, so it is dropped; a zero length yields an
  // empty string.
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, BothProgramsCarryIconSizesVersionAndManifest) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::wstring path = windowsPath(program);
    Module m(path);
    ASSERT_NE(m.handle, nullptr) << GetLastError();

    // The icon group lists each size once; the loader finds an exact match
    // for the sizes of the title bar, the taskbar and Explorer's views.
    const std::string group = m.resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The group header is 6 bytes with a little-endian entry count at offsets 4 and 5; bytes 06 00
    // give 6.
    const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5])
                                                                 << 8;
    EXPECT_GE(count, 6);
    std::vector<int> sizes;
    // Each entry is 14 bytes starting at offset 6 with the width byte first; the bound stops at an
    // entry that the data does not fully hold.
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
      const int width = static_cast<unsigned char>(group[6 + 14 * i]);
      // A width byte of 0 stands for 256 pixels.
      sizes.push_back(width == 0 ? 256 : width);
    }
    for (int wanted : {16, 24, 32, 48, 256}) {
      EXPECT_NE(std::find(sizes.begin(), sizes.end(), wanted), sizes.end()) << wanted;
    }
    // Checks that the group also loads as a real icon at 32 by 32.
    const HICON icon =
        static_cast<HICON>(LoadImageW(m.handle, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon) DestroyIcon(icon);

    EXPECT_EQ(versionString(path, L"ProductVersion"), utf8ToWide(kVersion));
    EXPECT_EQ(versionString(path, L"FileVersion"), utf8ToWide(kVersion));
    EXPECT_EQ(versionString(path, L"ProductName"), utf8ToWide("墨舟全国手机号生成器 (haoduan)"));
    EXPECT_NE(versionString(path, L"FileDescription").find(utf8ToWide("墨舟全国手机号生成器")),
              std::wstring::npos);
    EXPECT_NE(versionString(path, L"LegalCopyright").find(L"Copyright"), std::wstring::npos);

    // Type 24 is RT_MANIFEST; the manifest is read as bytes and searched as plain text.
    const std::string manifest = m.resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2",
          ">true/pm</dpiAware>", ">true</longPathAware>"}) {
      EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
  }
}

}  // namespace
}  // namespace haoduan
