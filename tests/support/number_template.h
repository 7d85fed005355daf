// The template of one block of numbers: 10000 lines "&0000" .. "&9999"
// joined by CR LF, no final line end (support/number_template.txt, compiled
// into the test support library). Only the tests' reference blocks use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace haoduan {
namespace embedded {
extern const char numberTemplateBytes[];
extern const std::size_t numberTemplateBytesSize;
}  // namespace embedded

inline std::string_view numberTemplate() {
  return {embedded::numberTemplateBytes, embedded::numberTemplateBytesSize};
}

}  // namespace haoduan
