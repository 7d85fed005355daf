// Turning a fetched page body into text.
//
// Pages are taken to be UTF-8 whatever their headers or meta tags say; the
// rest of the system works on GBK texts.
//
// Pure function; safe on any thread at once.
#pragma once

#include "text/text.h"

namespace haoduan {

// The body's UTF-8 converted to GBK (code page 936), ending before the first
// NUL byte. Never fails: a malformed sequence and a character GBK cannot hold
// each become "?" and the conversion goes on. An empty body gives the empty text.
Text decodePageText(const Bytes& body);

}  // namespace haoduan
