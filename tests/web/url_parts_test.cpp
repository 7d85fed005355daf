#include "web/url_parts.h"

#include <gtest/gtest.h>

namespace haoduan {
namespace {

struct UrlCase {
  const char* url;
  const char* host;
  const char* hostWithPort;
  int port;
  const char* path;
};

TEST(UrlParts, TableOfAddresses) {
  const UrlCase cases[] = {
      {"http://www.site.com/haoduan/hangzhou/", "www.site.com", "www.site.com", 80,
       "/haoduan/hangzhou/"},
      // The site root followed by a link that itself starts with "/": the doubled slash stays.
      {"http://www.site.com//haoduan/130/hangzhou.htm", "www.site.com", "www.site.com", 80,
       "//haoduan/130/hangzhou.htm"},
      {"https://host.example:8443/a?b", "host.example", "host.example:8443", 8443, "/a?b"},
      {"host.example:8080/x", "host.example", "host.example:8080", 8080, "/x"},
      {"https://host.example", "host.example", "host.example", 443, "/"},
      {"http://host.example:/x", "host.example", "host.example:", 0, "/x"},
      {"HTTP://HOST.Example/A", "host.example", "host.example", 80, "/A"},
      {"", "", "", 80, "/"},
      // "https" in front without "://": still the secure default port, host taken as plain.
      {"httpsite.com/x", "httpsite.com", "httpsite.com", 443, "/x"},
      {"HTTPS://Host:8443", "host", "host:8443", 8443, "/"},
      // A port equal to the default stays as written; only the last ":" counts for the port.
      {"http://host:80/p", "host", "host:80", 80, "/p"},
      {"http://a:1:2/p", "a", "a:1:2", 2, "/p"},
      // No other parsing: user information and the query are not understood.
      {"http://user@host/p?q=http://x/", "user@host", "user@host", 80, "/p?q=http://x/"},
      {"host", "host", "host", 80, "/"},
      {"http://host/a//b/../c", "host", "host", 80, "/a//b/../c"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(urlHost(c.url), c.host);
    EXPECT_EQ(urlHost(c.url, true), c.hostWithPort);
    EXPECT_EQ(urlPort(c.url), c.port);
    EXPECT_EQ(urlPath(c.url), c.path);
  }
}

TEST(UrlParts, PathKeepsLetterCaseAndDoubleByteText) {
  const Text url = "http://Host.COM/\xBA\xC5\xB6\xCE/A.htm";  // 号段 in GBK
  EXPECT_EQ(urlHost(url), "host.com");
  EXPECT_EQ(urlPath(url), "/\xBA\xC5\xB6\xCE/A.htm");
}

TEST(UrlParts, HostFoundAgainInPathIsNotConfused) {
  // The host is searched for in the address ignoring case, so its first
  // occurrence (the real one) anchors the path search.
  EXPECT_EQ(urlPath("http://ab/ab/ab"), "/ab/ab");
  EXPECT_EQ(urlPath("HTTP://AB:81/x"), "/x");
}

}  // namespace
}  // namespace haoduan
