/*
 * Holds the request and response rules that the fetch backends share, as functions over
 * FetchRequest and FetchResult. prepareRequest runs first: it refuses an address holding a line
 * break, takes the agent from the caller's own lines, completes the header block into
 * result.requestHeaders and keeps its named lines for the wire. During an exchange the redirect
 * helpers decide which hops are followed and with which verb. At the end, finishResponse or fail
 * and failTooLarge write the outcome, and fetchFailureReason turns it into a short GBK text.
 */
#include "web/fetch_rules.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "text/encoding.h"
#include "web/retry_after.h"

namespace haoduan {
namespace fetch_rules {

const char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::optional<PreparedRequest> prepareRequest(const FetchRequest& request, FetchResult& result) {
  // Checked before anything else, so a refused address gets no agent, no completed block and no
  // header lines.
  if (request.url.find_first_of("\r\n") != Text::npos) {
    failedBefore(result, FetchFailure::badAddress, "the address holds a line break");
    return std::nullopt;
  }
  PreparedRequest prepared;
  prepared.secure = isSecureAddress(request.url);
  Text& block = result.requestHeaders;
  block = request.headers;
  // The agent comes from the caller's own lines, before any is added.
  prepared.agent = userAgentFor(block);
  completeHeaderBlock(block, request.url, request.cookies);
  for (Text& line : splitText(block, "\r\n")) {
    const size_t colon = line.find(':');
    // A piece without a colon, or one that starts with its colon, stays in result.requestHeaders
    // but is not sent as a header line.
    if (colon == Text::npos || colon == 0) continue;
    prepared.headerLines.push_back(std::move(line));
  }
  return prepared;
}

bool isSecureAddress(const Text& url) {
  return toLower(leftText(url, 8)) == "https://";
}

Text userAgentFor(const Text& requestHeaders) {
  Text agent;
  if (findText(requestHeaders, "User-Agent:", 1, true) != -1) {
    // Appending a line break gives a User-Agent line at the very end of the block the end marker
    // textBetween looks for.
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
    // An empty block starts with Accept, so it does not open with a line break.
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
    // A space (0x20) becomes "%20" and byte 0xC4 becomes "%C4", while '%' (0x25) and '?' pass
    // through as written.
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

RedirectSchemes redirectSchemes(const FetchRequest& request) {
  RedirectSchemes schemes;
  schemes.secure = true;
  // A plain address with a proxy gives plain only, so http redirects alone are followed. A secure
  // address gives secure only.
  schemes.plain = !isSecureAddress(request.url);
  if (schemes.plain && !request.proxy.empty()) schemes.secure = false;
  return schemes;
}

bool redirectAllowed(const RedirectSchemes& schemes, const Text& url) {
  if (isSecureAddress(url)) return schemes.secure;
  // Any scheme other than http or https is refused.
  return schemes.plain && toLower(leftText(url, 7)) == "http://";
}

int redirectLimit(const FetchLimits& limits) {
  return limits.maxRedirects > 0 ? limits.maxRedirects : 0;
}

bool isFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpVerb verbAfterRedirect(long status, HttpVerb verb) {
  if (verb == HttpVerb::head) return verb;
  // A POST answered by 302 turns into a GET. A 307 or 308 keeps the verb, as does a GET after 301.
  if (status == 303 || ((status == 301 || status == 302) && verb == HttpVerb::post)) {
    return HttpVerb::get;
  }
  return verb;
}

// The value of the first header line of that name (any letter case).
std::optional<Text> headerValue(const TextList& lines, std::string_view name) {
  for (const Text& line : lines) {
    const size_t colon = line.find(':');
    // Comparing the colon's position with the name's length first rejects names of another length,
    // including "Content-Length :" with a space. The value comes back untrimmed.
    if (colon != name.size()) continue;
    if (toLower(line.substr(0, colon)) != toLower(Text(name))) continue;
    return line.substr(colon + 1);
  }
  return std::nullopt;
}

bool bodyCutShort(const TextList& headerLines, HttpVerb verb, size_t bodyBytes) {
  if (verb == HttpVerb::head || headerValue(headerLines, "Transfer-Encoding")) return false;
  const auto length = headerValue(headerLines, "Content-Length");
  if (!length) return false;
  const Text value = trimText(*length);
  const bool digits = !value.empty() && value.find_first_not_of("0123456789") == Text::npos;
  // More than 18 digits counts as a mismatch without parsing, which keeps stoull in range.
  // "Content-Length: 100" with 60 bytes read gives true, and a length such as "abc" gives false.
  return digits && (value.size() > 18 || std::stoull(value.bytes()) != bodyBytes);
}

Text cookiesFrom(const Text& responseHeaders) {
  Text cookies;
  for (const Text& piece : splitText(responseHeaders, "\r\n")) {
    if (findText(piece, "Set-Cookie") == -1) continue;
    Text value;
    if (findText(piece, ";") != -1) {
      // "Set-Cookie: a=1; Path=/" yields "a=1": only the part before the first ';' is kept.
      value = trimText(textBetween(piece, "Set-Cookie:", ";"));
    } else {
      value = trimText(replaceText(piece, "Set-Cookie:", "", false));
    }
    cookies = joinTexts(cookies, value, "; ");
  }
  // Each value is followed by "; ", so the last two characters are dropped: a=1 and b=2 give "a=1;
  // b=2".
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

void finishResponse(FetchResult& result, const TextList& headerLines, Bytes body) {
  // Whatever letter case the server used, callers find the one spelling.
  result.responseHeaders = replaceText(joinLines(headerLines), "Set-Cookie", "Set-Cookie", false);
  result.cookiesReceived = cookiesFrom(result.responseHeaders);
  if (const auto value = headerValue(headerLines, "Retry-After")) {
    // The current time lets a date-form Retry-After be turned into seconds from now.
    result.retryAfterSeconds = parseRetryAfter(*value, std::time(nullptr));
  }
  result.failure = FetchFailure::none;
  result.status = Status();
  result.responded = true;
  result.body = std::move(body);
}

long atLeastOne(long ms) {
  // 0 and -5 both become 1.
  return ms > 0 ? ms : 1L;
}

FetchResult failedBefore(FetchResult& result, FetchFailure failure, std::string detail) {
  fail(result, failure, std::move(detail));
  return result;
}

void fail(FetchResult& result, FetchFailure failure, std::string detail) {
  result.failure = failure;
  // Only a cancelled failure gets a cancelled status; every other kind is reported as a network
  // status.
  result.status = failure == FetchFailure::cancelled ? Status::cancelled(std::move(detail))
                                                     : Status::network(std::move(detail));
}

void failTooLarge(FetchResult& result, const char* what, size_t limit) {
  fail(result, FetchFailure::tooLarge,
       std::string("response ") + what + " larger than " + std::to_string(limit) + " bytes");
}

}  // namespace fetch_rules

bool pageFailed(const FetchResult& result) {
  // A reply with status 400 or above counts as failed, just like no reply at all.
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
    // With a reply, the reason is its status, such as "HTTP 404", or empty below 400; the failure
    // kind is not consulted.
    return result.httpStatus >= 400 ? "HTTP " + decimalText(result.httpStatus) : Text();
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
      // A result with no reply but a failure of none falls back to the no-response text as well.
      break;
  }
  return noResponse;
}

size_t fetch_rules::announcedLength(const TextList& headerLines) {
  const std::optional<Text> value = headerValue(headerLines, "Content-Length");
  if (!value) return 0;
  const Text digits = trimText(*value);
  size_t n = 0;
  for (char c : digits) {
    // The bound keeps n * 10 + 9 within size_t. A non-digit such as in "12a" gives 0, and an empty
    // value leaves n at 0.
    if (c < '0' || c > '9' || n > (SIZE_MAX - 9) / 10) return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

}  // namespace haoduan
