// The program's embedded data, as exact byte strings compiled into the core.
// Read-only and available from start-up on any thread.
#pragma once

#include <string_view>

namespace haoduan {

// The region directory page: 28 headings and 366 city links, GBK, CR LF.
std::string_view regionPage();

}  // namespace haoduan
