// Reading a Retry-After header value: how long a server asks a client to wait
// before it tries again (after a 503 or a 429, or with a redirect).
//
// Pure functions; any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace haoduan {

// Seconds to wait for a Retry-After value: delta-seconds ("120"), or an
// HTTP-date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT", the
// RFC 850 and the asctime form) counted from now, 0 for a date already gone
// by. Blanks around the value are ignored. Anything else (a sign, a fraction,
// words, an empty value) gives nullopt. Results beyond the range of int are
// held at its maximum.
std::optional<int> parseRetryAfter(std::string_view value, std::time_t now);

}  // namespace haoduan
