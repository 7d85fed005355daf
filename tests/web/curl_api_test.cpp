#include "web/curl_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace haoduan {
namespace {

// The library is found whole; a library that is missing, or one without
// libcurl's functions, is refused with the reason and leaves nothing half set.
TEST(CurlApi, LoadsWholeOrNotAtAll) {
  CurlApi api;
  const Status loaded = loadCurlApi(kCurlLibrary, &api);
  ASSERT_TRUE(loaded.ok()) << loaded.reason();
  EXPECT_NE(api.easy_init, nullptr);
  EXPECT_NE(api.getdate, nullptr);
  Status first;
  EXPECT_EQ(curlApi(&first), curlApi());
  ASSERT_TRUE(first.ok()) << first.reason();

  struct Case {
    const char* library;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"libhaoduan-no-such-library.so.4", "cannot load libhaoduan-no-such-library.so.4"},
      {"libm.so.6", "libm.so.6 lacks curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    CurlApi untouched;
    const Status refused = loadCurlApi(c.library, &untouched);
    EXPECT_EQ(refused.kind(), Status::Kind::notFound);
    EXPECT_NE(refused.reason().find(c.reason), std::string::npos) << refused.reason();
    EXPECT_EQ(untouched.easy_init, nullptr);
  }
}

}  // namespace
}  // namespace haoduan
