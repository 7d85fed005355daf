// The built-in segment data, prepared at build time: make_offline_table
// decodes the data file in data/ and writes its image (segment_image.h) as
// a constant array, so the program finds it ready when it is mapped.
// Used only by segment_data.cpp.
#pragma once

#include <cstddef>

namespace haoduan::offline_table {

extern const int kDataYear;
extern const int kDataMonth;
// The image, 8-byte aligned.
extern const char kImage[];
extern const std::size_t kImageSize;

}  // namespace haoduan::offline_table
