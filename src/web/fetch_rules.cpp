#include "web/fetch_rules.h"

#include <cstdio>

#include "text/encoding.h"

namespace haoduan {
namespace fetch_rules {

const char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

Text userAgentFor(const Text& requestHeaders) {
  Text agent;
  if (findText(requestHeaders, "User-Agent:", 1, true) != -1) {
    agent = trimText(textBetween(joinTexts(requestHeaders, "\r\n"), "User-Agent:", "\r\n"));
    if (agent.empty()) agent = textAfterColon(requestHeaders);
  } else {
    agent = kDefaultAgent;
  }
  // A header value cannot hold a line break; what follows one is not agent.
  const size_t brk = agent.find_first_of("\r\n");
  if (brk != Text::npos) agent.resize(brk);
  return agent;
}

// The header block in the caller's own text; each test looks anywhere in it.
void completeHeaderBlock(Text& block, const Text& url, const std::optional<Text>& cookies) {
  if (block.empty()) {
    block = "Accept: */*";
  } else if (findText(block, "Accept:") == -1) {
    block = joinTexts(block, "\r\nAccept: */*");
  }
  if (findText(block, "Referer:") == -1) block = joinTexts(block, "\r\nReferer: ", url);
  if (findText(block, "Accept-Language:") == -1) {
    block = joinTexts(block, "\r\nAccept-Language: zh-cn");
  }
  if (findText(block, "Content-Type:") == -1) {
    block = joinTexts(block, "\r\nContent-Type: application/x-www-form-urlencoded");
  }
  if (cookies && !cookies->empty()) {
    if (findText(*cookies, "Cookie:") == -1) {
      block = joinTexts(block, "\r\nCookie: ", *cookies);
    } else {
      block = joinTexts(block, "\r\n", *cookies);
    }
  }
}

// A request line carries printable ASCII only: other bytes are percent-encoded
// (libcurl would encode the high ones itself, in lower case). Everything else,
// doubled slashes and dot segments included, goes out as written.
Text escapeTarget(const Text& path) {
  Text out;
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Text cookiesFrom(const Text& responseHeaders) {
  Text cookies;
  for (const Text& piece : splitText(responseHeaders, "\r\n")) {
    if (findText(piece, "Set-Cookie") == -1) continue;
    Text value;
    if (findText(piece, ";") != -1) {
      value = trimText(textBetween(piece, "Set-Cookie:", ";"));
    } else {
      value = trimText(replaceText(piece, "Set-Cookie:", "", false));
    }
    cookies = joinTexts(cookies, value, "; ");
  }
  return leftText(cookies, textLength(cookies) - 2);
}

Text joinLines(const TextList& lines) {
  Text out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

long atLeastOne(long ms) {
  return ms > 0 ? ms : 1L;
}

// Fails a call before anything was prepared: nothing went on the wire.
FetchResult failedBefore(FetchResult& result, FetchFailure failure, std::string detail) {
  result.failure = failure;
  result.detail = std::move(detail);
  return result;
}

// The value of the first header line of that name (any letter case).
std::optional<std::string> headerValue(const TextList& lines, std::string_view name) {
  for (const Text& line : lines) {
    const size_t colon = line.find(':');
    if (colon != name.size()) continue;
    if (toLower(line.substr(0, colon)) != toLower(Text(name))) continue;
    return line.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace fetch_rules

bool pageFailed(const FetchResult& result) {
  return !result.responded || result.httpStatus >= 400;
}

Text fetchFailureReason(const FetchResult& result) {
  static const Text noResponse = gbk("无响应");
  static const Text refused = gbk("连接被拒绝");
  static const Text timedOut = gbk("超时");
  static const Text tooLarge = gbk("页面过大");
  static const Text tooManyRedirects = gbk("重定向过多");
  static const Text malformed = gbk("响应格式错误");
  static const Text badAddress = gbk("地址错误");
  static const Text cancelled = gbk("已中断");
  if (result.responded) {
    return result.httpStatus >= 400 ? "HTTP " + std::to_string(result.httpStatus) : Text();
  }
  switch (result.failure) {
    case FetchFailure::refused:
      return refused;
    case FetchFailure::timedOut:
      return timedOut;
    case FetchFailure::tooLarge:
      return tooLarge;
    case FetchFailure::tooManyRedirects:
      return tooManyRedirects;
    case FetchFailure::malformed:
      return malformed;
    case FetchFailure::badAddress:
      return badAddress;
    case FetchFailure::cancelled:
      return cancelled;
    case FetchFailure::none:
    case FetchFailure::noResponse:
      break;
  }
  return noResponse;
}

Bytes fetchUrl(const Text& url, int verb, const Text& postText,
               const std::optional<Text>& cookiesToSend, Text* cookiesReceived,
               Text* requestHeaders, Text* responseHeaders, bool noRedirect, Bytes* postBytes,
               const Text& proxy, FetchStatus* status, const FetchLimits& limits) {
  FetchRequest request;
  request.url = url;
  request.verb = verb == 1 ? HttpVerb::post : verb == 2 ? HttpVerb::head : HttpVerb::get;
  if (request.verb != HttpVerb::get) {
    request.body = postBytes && !postBytes->empty() ? *postBytes : textToBytes(postText);
  }
  if (requestHeaders) request.headers = *requestHeaders;
  request.cookies = cookiesToSend;
  request.proxy = proxy;
  request.followRedirects = !noRedirect;
  request.limits = limits;

  FetchResult result = fetch(request);
  if (status) {
    status->responded = result.responded;
    status->error = result.detail;
  }
  // The completed block is never empty, so an empty one means the request
  // was never prepared and the caller's variables stay as they were.
  if (!result.requestHeaders.empty()) {
    if (requestHeaders) *requestHeaders = result.requestHeaders;
    if (postBytes && request.verb != HttpVerb::get) *postBytes = request.body;
    if (responseHeaders) *responseHeaders = result.responseHeaders;
    if (cookiesReceived) *cookiesReceived = result.cookiesReceived;
  }
  return std::move(result.body);
}

}  // namespace haoduan
