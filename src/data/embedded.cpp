#include "data/embedded.h"

#include <cstddef>

namespace haoduan {
namespace embedded {
extern const char regionPageBytes[];
extern const std::size_t regionPageBytesSize;
}  // namespace embedded

std::string_view regionPage() {
  return {embedded::regionPageBytes, embedded::regionPageBytesSize};
}

}  // namespace haoduan
