// What every HTTP client backend of fetch shares: refusing an address that
// cannot go on the wire, the header block and user agent built from a
// request, the request target, where redirects may lead, and how a response
// (or a limit it ran into) is written into the FetchResult. One owner for
// these rules, so the libcurl and the WinINet backends send, follow and read
// the same; a backend only does its platform's I/O.
//
// Used only by the backends in this folder; pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/fetch.h"

namespace haoduan::fetch_rules {

extern const char kDefaultAgent[];

// What a backend sends for a request, worked out before any I/O.
struct PreparedRequest {
  // "https://" in any letter case.
  bool secure = false;
  // The agent for the client's User-Agent line.
  Text agent;
  // The lines of the completed block that can go on the wire: a piece without
  // a name before its colon (an empty one included) is no header line.
  TextList headerLines;
};

// Prepares a request: result.requestHeaders gets the completed header block.
// An address holding a line break would end the Referer line early and let
// the address smuggle header lines of its own into the request: then nothing
// is prepared, result fails as badAddress, and the result is nullopt.
std::optional<PreparedRequest> prepareRequest(const FetchRequest& request, FetchResult& result);

// "https://" at the start of the address, in any letter case.
bool isSecureAddress(const Text& url);
// The agent a header block asks for (its "User-Agent:" line), else the default.
Text userAgentFor(const Text& requestHeaders);
// Adds the Accept, Referer, Accept-Language, Content-Type and Cookie lines the
// block lacks; each test looks anywhere in the block.
void completeHeaderBlock(Text& block, const Text& url, const std::optional<Text>& cookies);
// The path with every byte outside printable ASCII percent-encoded.
Text escapeTarget(const Text& path);

// Where the redirects of a request may lead: plain may move to secure, secure
// never falls back to plain, and a proxy given for a plain address (which
// serves plain addresses only) must not carry a secure one.
struct RedirectSchemes {
  bool plain = false;
  bool secure = false;
};
RedirectSchemes redirectSchemes(const FetchRequest& request);
// Whether a redirect to this absolute address is followed.
bool redirectAllowed(const RedirectSchemes& schemes, const Text& url);
// Redirects followed at most: FetchLimits::maxRedirects, 0 for a value below 0
// (never "no limit").
int redirectLimit(const FetchLimits& limits);
// The statuses whose Location a client that follows redirects goes to.
bool isFollowedRedirect(long status);
// The verb the next request of a redirect uses: after a 303, and after a 301
// or 302 that answered a POST, a GET; HEAD stays HEAD.
HttpVerb verbAfterRedirect(long status, HttpVerb verb);

// The value of the first header line of that name (any letter case).
std::optional<Text> headerValue(const TextList& lines, std::string_view name);
// True when the reply announced a Content-Length that the body read does not
// match (for a client that ends a body quietly when the peer hangs up early).
// Chunked replies and replies to HEAD announce no body length.
// The Content-Length a header block announces; 0 when none or not a number.
size_t announcedLength(const TextList& headerLines);

bool bodyCutShort(const TextList& headerLines, HttpVerb verb, size_t bodyBytes);
// name=value of each Set-Cookie line, joined by "; ".
Text cookiesFrom(const Text& responseHeaders);
Text joinLines(const TextList& lines);

// A complete response: the final response's header lines (status line first)
// become responseHeaders, with "Set-Cookie" spelt that way in any letter case,
// and give cookiesReceived and retryAfterSeconds; the body is kept whole.
// httpStatus is the backend's to set.
void finishResponse(FetchResult& result, const TextList& headerLines, Bytes body);

// A limit of 0 or below counts as 1 ms.
long atLeastOne(long ms);
// Fails a call before anything was prepared: nothing went on the wire.
FetchResult failedBefore(FetchResult& result, FetchFailure failure, std::string detail);
// Fails an exchange; body, response headers and cookies stay empty.
void fail(FetchResult& result, FetchFailure failure, std::string detail);
// A response whose headers or body ("headers", "body") ran over the limit.
void failTooLarge(FetchResult& result, const char* what, size_t limit);

}  // namespace haoduan::fetch_rules
