#include "data/embedded.h"

#include <cstddef>

namespace haoduan {
namespace embedded {
extern const char regionPageBytes[];
extern const std::size_t regionPageBytesSize;
extern const char numberTemplateBytes[];
extern const std::size_t numberTemplateBytesSize;
}  // namespace embedded

std::string_view regionPage() {
  return {embedded::regionPageBytes, embedded::regionPageBytesSize};
}

std::string_view numberTemplate() {
  return {embedded::numberTemplateBytes, embedded::numberTemplateBytesSize};
}

}  // namespace haoduan
