// The number blocks a list should become, made the slow, obvious way from the
// number template: the oracle every writer's bytes are held against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/number_template.h"
#include "text/text.h"

namespace haoduan::test {

inline std::string referenceBlock(std::string_view member) {
  return replaceText(bytesToText(numberTemplate()), "&", member, true) + "\r\n";
}

inline std::string referenceBlocks(const std::vector<std::string>& members) {
  std::string all;
  for (const auto& m : members) all += referenceBlock(m);
  return all;
}

}  // namespace haoduan::test
