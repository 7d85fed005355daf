// UTF-16 conversions for the Windows backends (window, files, command line),
// whose system calls take UTF-16: texts go from GBK to UTF-16 with code page
// 936 directly, so they come out right whatever the system's own code page.
//
// The same "?" rule as encoding.h: a malformed sequence and a character the
// target cannot hold each become one "?" (in UTF-8 and UTF-16 output a
// malformed UTF-8 sequence becomes U+FFFD), and the conversion goes on.
// NUL characters are carried through. Windows builds only; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace haoduan {

std::wstring gbkToWide(std::string_view gbk);
Text wideToGbk(std::wstring_view wide);
std::wstring utf8ToWide(std::string_view utf8);
std::string wideToUtf8(std::wstring_view wide);

// The folder of the running program's .exe, without a trailing separator;
// empty when the system cannot say. getRunDirectory is this in GBK.
std::wstring programFolderWide();

// A Win32 error code (GetLastError) as the errno value the reasons of the
// readers and writers know; EIO for any other failure.
int errnoOfWin32Error(unsigned long error);

// A path as the Win32 file functions take it: as it stands below MAX_PATH,
// beyond it made absolute in the \\?\ form (\\?\UNC\ for a share), so
// that folders and files deeper than 260 characters open too.
std::wstring fileSystemPath(const std::wstring& path);

}  // namespace haoduan
