#include "web/curl_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace haoduan {
namespace {

// The library is found whole; a library that is missing, or one without
// libcurl's functions, is refused with the reason and leaves nothing half set.
TEST(CurlApi, LoadsWholeOrNotAtAll) {
  std::string why;
  CurlApi api;
  ASSERT_TRUE(loadCurlApi(kCurlLibrary, &api, &why)) << why;
  EXPECT_NE(api.easy_init, nullptr);
  EXPECT_NE(api.getdate, nullptr);
  EXPECT_EQ(curlApi(&why), curlApi(&why));
  ASSERT_NE(curlApi(&why), nullptr) << why;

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
    why.clear();
    EXPECT_FALSE(loadCurlApi(c.library, &untouched, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(untouched.easy_init, nullptr);
  }
}

}  // namespace
}  // namespace haoduan
