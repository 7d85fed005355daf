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

#include "text/text.h"

namespace haoduan {

// The host in lower case; with keepPort, followed by ":" and the port as
// written (when the address has one). The empty text when there is none.
Text urlHost(const Text& url, bool keepPort = false);

// The port written after the host (0 when the ":" is followed by nothing);
// otherwise 443 when the address starts with "https" in any case, else 80.
int urlPort(const Text& url);

// Everything from the first "/" after the host to the end, query included,
// exactly as written; "/" when there is nothing after the host.
Text urlPath(const Text& url);

}  // namespace haoduan
