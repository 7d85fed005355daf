// The platform's reader of HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT", the
// RFC 850 and the asctime forms): libcurl's on Linux, WinINet's on Windows.
// Used by parseRetryAfter; any thread.
#pragma once

#include <ctime>
#include <string>

namespace haoduan {

// The moment the date names, or -1 when it is no date. now serves forms
// that leave something out.
std::time_t parseHttpDate(const std::string& text, std::time_t now);

}  // namespace haoduan
