// The libcurl backend against the proxy variables of the environment, which
// only it could pick up (the WinINet one goes by the system's settings).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/loopback_server.h"
#include "web/fetch.h"

namespace haoduan {
namespace {

using test::LoopbackServer;
using test::Reply;

TEST(Fetch, EnvironmentProxyIsIgnored) {
  LoopbackServer envProxy({Reply::http(200, "wrong way")});
  LoopbackServer site({Reply::http(200, "direct")});
  setenv("http_proxy", envProxy.url("").c_str(), 1);
  FetchRequest request;
  request.url = Text(site.url("/direct"));
  const FetchResult out = fetch(request);
  unsetenv("http_proxy");
  EXPECT_EQ(out.body, "direct");
  EXPECT_EQ(envProxy.requestCount(), 0);
}

}  // namespace
}  // namespace haoduan
