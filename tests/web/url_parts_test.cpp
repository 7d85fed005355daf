#include "web/url_parts.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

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
      // User information is no part of the host; the query is not understood.
      {"http://user@host/p?q=http://x/", "host", "host", 80, "/p?q=http://x/"},
      {"http://u:s3cret@127.0.0.1:8080/", "127.0.0.1", "127.0.0.1:8080", 8080, "/"},
      {"host", "host", "host", 80, "/"},
      {"http://host/a//b/../c", "host", "host", 80, "/a//b/../c"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(urlHost(Text(c.url)), c.host);
    EXPECT_EQ(urlHost(Text(c.url), true), c.hostWithPort);
    EXPECT_EQ(urlPort(Text(c.url)), c.port);
    EXPECT_EQ(urlPath(Text(c.url)), c.path);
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

// The user's --site: what is refused and in which words; "" for accepted.
TEST(UrlParts, SiteRootProblems) {
  const struct {
    const char* url;
    const char* problem;  // part of the reason, UTF-8; "" for none
  } cases[] = {
      {"http://127.0.0.1:41700/", ""},
      {"HTTPS://Host.Example/mirror/", ""},
      {"http://host", ""},
      {"http://host?x", "? 或 #"},
      {"http://www?jhtthttp:ps:", "? 或 #"},  // found by fuzz_url
      {"http://host/#a", "? 或 #"},
      {"http://u:s3cret@127.0.0.1:8080/", "用户名或密码"},
      {"http://user@host/", "用户名或密码"},
      {"http://[::1]:8080/", "IPv6"},
      {"http://[::1/", "IPv6"},
      {"ftp://host/", "http:// 或 https://"},
      {"host/", "http:// 或 https://"},
      {"http:///x", "主机名"},
      {"http://:80/", "主机名"},
      {"http://host:0/", "端口"},
      {"http://host:65536/", "端口"},
      {"http://host:/", "端口"},
      {"http://host:8o/", "端口"},
      {"http://host:123456/", "端口"},
      {"http://ho st/", "空格"},
      {"http://host/\r\nX: y", "控制字符"},
      // Found by fuzz_url: a byte above 0x7F hid the host's end from urlHost.
      {"http://www\xff"
       "bah\xff\xef\xff\xff\xff"
       "aaoj.com\xff\xff\xff",
       "主机名只能用"},
      {"http://\xba\xc5.com/", "主机名只能用"},
      {"http://a_b-c.example.com:8080/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string problem = checkSiteRoot(Text(c.url)).reason();
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace haoduan
