// What a command works on: one province and one of its cities, or all of
// them, resolved from what the user typed, with the closest names offered
// when there is no such province or city.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/region_lookup.h"
#include "region/region_directory.h"

namespace haoduan::cli {

struct Selection {
  std::string province;  // UTF-8
  std::vector<CityName> cities;
  std::optional<size_t> city;  // none: every city

  // The city as file names and labels show it: its name, or "全部".
  std::string cityPart() const { return city ? cities[*city].name : "全部"; }
  // The cities to harvest, as the directory holds them (GBK).
  std::vector<RegionCity> regionCities() const;
};

// Throws UsageError naming the closest provinces or cities.
Selection resolveSelection(const std::string& provinceArg, const std::string& cityArg);

// Names joined by "、".
std::string joinNames(const std::vector<std::string>& names);

}  // namespace haoduan::cli
