// What every HTTP client backend of fetch shares: the header block and user
// agent built from a request, the request target as it goes on the wire, and
// what a response's headers give back. One owner for these rules, so the
// libcurl and the WinINet backends send and read the same.
//
// Used only by the backends in this folder; pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/fetch.h"

namespace haoduan::fetch_rules {

extern const char kDefaultAgent[];

// The agent a header block asks for (its "User-Agent:" line), else the default.
Text userAgentFor(const Text& requestHeaders);
// Adds the Accept, Referer, Accept-Language, Content-Type and Cookie lines the
// block lacks; each test looks anywhere in the block.
void completeHeaderBlock(Text& block, const Text& url, const std::optional<Text>& cookies);
// The path with every byte outside printable ASCII percent-encoded.
Text escapeTarget(const Text& path);
// name=value of each Set-Cookie line, joined by "; ".
Text cookiesFrom(const Text& responseHeaders);
Text joinLines(const TextList& lines);
// A limit of 0 or below counts as 1 ms.
long atLeastOne(long ms);
// Fails a call before anything was prepared: nothing went on the wire.
FetchResult failedBefore(FetchResult& result, FetchFailure failure, std::string detail);
// The value of the first header line of that name (any letter case).
std::optional<std::string> headerValue(const TextList& lines, std::string_view name);

}  // namespace haoduan::fetch_rules
