// HTTP dates on Windows: WinINet's reader, and for the two older forms,
// which some WinINets do not read (wine's reads the first only), a reader of
// their fixed layouts here.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "text/wide_text.h"
#include "web/http_date.h"

namespace haoduan {
namespace {

std::time_t fromSystemTime(const SYSTEMTIME& when) {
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

int monthOf(const char* name) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (std::strcmp(name, months[i]) == 0) return i;
  }
  return -1;
}

// The RFC 850 and asctime forms, whole, as UTC; -1 for anything else.
std::time_t parseOlderForms(const std::string& text) {
  char day[16] = {};
  char month[4] = {};
  int mday = 0, year = 0, hour = 0, minute = 0, second = 0, used = -1;
  const char* s = text.c_str();
  const auto whole = [&] { return used >= 0 && static_cast<size_t>(used) == text.size(); };
  bool ok = std::sscanf(s, "%15[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT %n", day, &mday, month,
                        &year, &hour, &minute, &second, &used) == 7 &&
            whole();
  if (ok) {
    year += year < 70 ? 2000 : 1900;
  } else {
    used = -1;
    ok = std::sscanf(s, "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d %n", day, month, &mday, &hour,
                     &minute, &second, &year, &used) == 7 &&
         whole();
  }
  const int mon = monthOf(month);
  if (!ok || mon < 0 || mday < 1 || mday > 31 || hour > 23 || minute > 59 || second > 60) {
    return -1;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = mon;
  parts.tm_mday = mday;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return _mkgmtime(&parts);
}

}  // namespace

std::time_t parseHttpDate(const std::string& text, std::time_t) {
  SYSTEMTIME when{};
  if (InternetTimeToSystemTimeW(utf8ToWide(text).c_str(), &when, 0)) {
    const std::time_t t = fromSystemTime(when);
    if (t != -1) return t;
  }
  return parseOlderForms(text);
}

}  // namespace haoduan
