// A list of segments (members): what 编辑框2 splits into and what the number
// writers expand. Shared read-only between threads through SegmentListPtr.
#pragma once

#include <memory>
#include <vector>

#include "text/text.h"

namespace haoduan {

using SegmentList = std::vector<Text>;
using SegmentListPtr = std::shared_ptr<const SegmentList>;

}  // namespace haoduan
