#include "web/retry_after.h"

#include <array>
#include <cctype>
#include <climits>
#include <string>

#include "web/http_date.h"

namespace haoduan {
namespace {

bool startsWithDayName(std::string_view v) {
  static constexpr std::array<std::string_view, 7> days = {"mon", "tue", "wed", "thu",
                                                           "fri", "sat", "sun"};
  if (v.size() < 3) return false;
  std::string head;
  for (char c : v.substr(0, 3))
    head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view day : days) {
    if (head == day) return true;
  }
  return false;
}

}  // namespace

std::optional<int> parseRetryAfter(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;

  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    long long seconds = 0;
    for (char c : value) {
      seconds = seconds * 10 + (c - '0');
      if (seconds > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(seconds);
  }

  // Every HTTP-date form opens with the day's name; this keeps the platform's
  // lenient date reader from taking stray numbers or words for a date.
  if (!startsWithDayName(value)) return std::nullopt;
  const std::time_t when = parseHttpDate(std::string(value), now);
  if (when == -1) return std::nullopt;
  if (when <= now) return 0;
  const long long seconds = static_cast<long long>(when) - static_cast<long long>(now);
  return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

}  // namespace haoduan
