// The province and city directory, parsed once from the embedded region page.
//
// The page's matches (headings, and city links with slug and name) are kept
// in page order; a province's cities are the links that the window's city
// list takes for that heading. The window's list builders, the command line
// and the offline source all read the same value.
//
// Immutable once built: any thread may read it.
#pragma once

#include <map>
#include <vector>

#include "text/text.h"

namespace haoduan {

struct RegionCity {
  Text province;
  Text name;
  Text slug;
  bool operator==(const RegionCity&) const = default;
};

class RegionDirectory {
 public:
  // Runs pattern (heading in group 1, slug in group 2, name in group 3) over
  // page. A pattern that cannot run gives an empty directory.
  RegionDirectory(const Text& page, const Text& pattern);

  // The embedded page as regionPattern() reads it, parsed on first use by a
  // plain scan for the pattern's literal parts (the regular expression
  // engine costs more than the rest of a short command).
  static const RegionDirectory& builtIn();

  // The headings, in page order (repeats kept, as the window lists them).
  const std::vector<Text>& provinces() const { return provinces_; }
  // The cities listed when the heading `province` is selected, in page
  // order. The empty name stands for "nothing selected".
  std::vector<RegionCity> cities(const Text& province) const;

 private:
  struct Entry {
    Text heading;  // empty for a city link
    Text slug;
    Text name;
  };
  RegionDirectory() = default;
  void index();
  std::vector<RegionCity> collect(const Text& province) const;

  std::vector<Entry> entries_;
  std::vector<Text> provinces_;
  std::map<Text, std::vector<RegionCity>> byProvince_;
};

// The pattern that picks headings (group 1) and city links (slug group 2,
// name group 3) out of the page, GBK.
const Text& regionPattern();
// The embedded page as text.
Text regionPageText();

// The first item of 组合框3, which stands for every city of the province:
// "全部," (GBK).
const Text& allCitiesItem();

// The directory's heading of the municipalities, 直辖市 (GBK).
const Text& municipalityHeading();

// A place's province as people write it (GBK): the heading, except under
// 直辖市, where the municipality is its own province (直辖市, 北京 is 北京).
// The directory and the window keep the heading; printed places use this.
Text provinceAsWritten(const Text& heading, const Text& city);

// The items of 组合框1 after start-up: the 28 headings in page order.
std::vector<Text> regionProvinces();
// The cities that 组合框3 shows (after "全部,") when province is selected,
// in page order; empty for a name that is not a heading of the page.
std::vector<RegionCity> regionCities(const Text& province);

}  // namespace haoduan
