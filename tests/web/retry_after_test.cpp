#include "web/retry_after.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace haoduan {
namespace {

TEST(RetryAfter, SecondsAndDates) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t now = 784111777;
  const struct {
    std::string value;
    std::optional<int> seconds;
  } cases[] = {
      {"0", 0},
      {"120", 120},
      {" \t120 ", 120},
      {"0007", 7},
      {"99999999999999999999", INT_MAX},
      // The three HTTP-date forms, two minutes on.
      {"Sun, 06 Nov 1994 08:51:37 GMT", 120},
      {"Sunday, 06-Nov-94 08:51:37 GMT", 120},
      {"Sun Nov  6 08:51:37 1994", 120},
      // A date gone by means: now.
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1.5", std::nullopt},
      {"5 seconds", std::nullopt},
      {"soon", std::nullopt},
      {"06 Nov 1994 08:51:37 GMT", std::nullopt},
      {"Sun, garbage", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseRetryAfter(c.value, now), c.seconds) << "'" << c.value << "'";
  }
}

}  // namespace
}  // namespace haoduan
