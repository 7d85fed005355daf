// The lists users type into one option or box (carriers, prefixes): the one
// rule for where an item ends, so that every list reads the same way.
//
// Pure; any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace haoduan {

// The items of a GBK list separated by commas, full-width commas (，) or 、,
// each trimmed of spaces (full-width ones too), blank items dropped.
TextList listItems(std::string_view list);

}  // namespace haoduan
