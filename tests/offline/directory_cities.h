// The 362 cities of the region directory as (heading, city name) pairs, GBK,
// in directory order: a copy kept for the offline suite and its tools until
// they can read the directory's own lists.
#pragma once

#include <vector>

#include "text/text.h"

namespace haoduan::test {

struct DirectoryCity {
  Text heading;
  Text name;
};

const std::vector<DirectoryCity>& directoryCities();

}  // namespace haoduan::test
