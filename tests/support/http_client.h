// Which HTTP client the fetch backend under test is built over. Each frames
// a request in its own way (where it puts Content-Length, what it adds), and
// WinINet keeps one pool of connections for the whole process where libcurl
// keeps one per thread; the few tests that pin such things keep one exact
// expectation per client.
#pragma once

namespace haoduan::test {

enum class HttpClient { libcurl, winInet };

inline constexpr HttpClient kHttpClient =
    HAODUAN_HTTP_CLIENT_WININET ? HttpClient::winInet : HttpClient::libcurl;
inline constexpr bool kWinInet = kHttpClient == HttpClient::winInet;

}  // namespace haoduan::test
