// Taking an absolute address apart for the HTTP request routine: the host,
// the port to connect to, and the path for the request line.
//
// The scheme ("http://" or "https://", any letter case) is optional; without
// one the address counts as plain HTTP. Nothing is decoded or normalised: a
// doubled "/" in the path, the letter case of the path and a port that equals
// the default all stay as written. Every input yields some host, port and path.
//
// Pure functions; safe on any thread at once.
#pragma once

#include "text/status.h"
#include "text/text.h"

namespace haoduan {

// The host in lower case; with keepPort, followed by ":" and the port as
// written (when the address has one). The empty text when there is none.
// User information ("user:secret@") is not part of the host.
Text urlHost(const Text& url, bool keepPort = false);

// The port written after the host (0 when the ":" is followed by nothing);
// otherwise 443 when the address starts with "https" in any case, else 80.
int urlPort(const Text& url);

// Everything from the first "/" after the host to the end, query included,
// exactly as written; "/" when there is nothing after the host.
Text urlPath(const Text& url);

// Whether an address the user gives as the segment site's root can be used:
// ok, or invalidArgument with the reason. It must start with
// http:// or https://, name a host, and have a port 1..65535 if any. User
// information ("user:secret@host") is refused, since the request routine
// would take its name for the host, and so are IPv6 literals ("[::1]"),
// which the request routine does not understand; so is white space or a
// control character anywhere, and a host of other than letters, digits,
// dots, dashes and underscores, and a query or fragment ("?", "#"), which
// would swallow the page paths appended to the root.
Status checkSiteRoot(const Text& url);

}  // namespace haoduan
