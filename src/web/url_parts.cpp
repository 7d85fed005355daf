#include "web/url_parts.h"

#include <algorithm>

#include "text/encoding.h"

namespace haoduan {

Text urlHost(const Text& url, bool keepPort) {
  Text copy = toLower(url);
  // A trailing "/" gives the host an end marker even for "http://host".
  if (rightText(copy, 1) != "/") copy = joinTexts(copy, "/");
  Text host;
  if (leftText(copy, 8) == "https://") {
    host = textBetween(copy, "https://", "/");
  } else {
    if (findText(copy, "http://") == -1) copy = joinTexts("http://", copy);
    host = textBetween(copy, "http://", "/");
  }
  const int at = findTextReverse(host, "@");
  if (at != -1) host = rightText(host, textLength(host) - at);
  if (!keepPort) {
    const int colon = findText(host, ":");
    if (colon != -1) host = leftText(host, colon - 1);
  }
  return host;
}

int urlPort(const Text& url) {
  const Text host = urlHost(url, true);
  const int colon = findTextReverse(host, ":");
  if (colon != -1) return textToInt(rightText(host, textLength(host) - colon));
  return leftText(toLower(url), 5) == "https" ? 443 : 80;
}

Text urlPath(const Text& url) {
  const Text host = urlHost(url);
  const int hostAt = findText(url, host, 1, true);
  const int slash = findText(url, "/", hostAt, true);
  if (slash == -1) return "/";
  return rightText(url, textLength(url) - slash + 1);
}

Status checkSiteRoot(const Text& url) {
  const std::string_view u = url;
  if (std::any_of(u.begin(), u.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return Status::invalidArgument("网址里不能有空格、换行或控制字符");
  }
  const Text lower = toLower(url);
  const size_t start = lower.rfind("http://", 0) == 0    ? 7
                       : lower.rfind("https://", 0) == 0 ? 8
                                                         : std::string::npos;
  if (start == std::string::npos)
    return Status::invalidArgument("网址要以 http:// 或 https:// 开头");
  // Pages are named by appending to the root: a query or fragment in it
  // would swallow them (and hide where the host ends).
  if (u.find_first_of("?#", start) != std::string_view::npos) {
    return Status::invalidArgument("网站根地址里不能有 ? 或 #，请只写到路径为止");
  }
  const size_t end = std::min(u.find('/', start), u.size());
  const std::string_view authority = u.substr(start, end - start);
  if (authority.find('@') != std::string_view::npos) {
    return Status::invalidArgument("网址里不能有用户名或密码（@ 及其前面的部分），请去掉它们");
  }
  if (authority.find_first_of("[]") != std::string_view::npos) {
    return Status::invalidArgument("不支持 IPv6 地址（方括号中的地址），请改用主机名或 IPv4 地址");
  }
  const size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty()) return Status::invalidArgument("网址里没有主机名");
  // The request routine and the GBK text functions under it read only plain
  // host names: a byte above 0x7F could hide the end of the host.
  if (!std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
      })) {
    return Status::invalidArgument(
        "主机名只能用字母、数字、点和横线（中文域名请写成 xn-- 开头的形式）");
  }
  if (colon == std::string_view::npos) return Status();
  const std::string_view port = authority.substr(colon + 1);
  const bool digits =
      !port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  const int n = digits ? std::stoi(std::string(port)) : 0;
  if (n < 1 || n > 65535) return Status::invalidArgument("端口要在 1 到 65535 之间");
  return Status();
}

}  // namespace haoduan
