#include <windows.h>
#include <wininet.h>

#include "text/wide_text.h"
#include "web/http_date.h"

namespace haoduan {

std::time_t parseHttpDate(const std::string& text, std::time_t) {
  SYSTEMTIME when{};
  if (!InternetTimeToSystemTimeW(utf8ToWide(text).c_str(), &when, 0)) return -1;
  FILETIME file{};
  if (!SystemTimeToFileTime(&when, &file)) return -1;
  ULARGE_INTEGER ticks{};
  ticks.LowPart = file.dwLowDateTime;
  ticks.HighPart = file.dwHighDateTime;
  // 100-ns ticks since 1601 to seconds since 1970.
  constexpr unsigned long long kEpochTicks = 116444736000000000ull;
  if (ticks.QuadPart < kEpochTicks) return -1;
  return static_cast<std::time_t>((ticks.QuadPart - kEpochTicks) / 10000000ull);
}

}  // namespace haoduan
