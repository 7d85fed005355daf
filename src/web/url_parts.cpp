#include "web/url_parts.h"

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

}  // namespace haoduan
