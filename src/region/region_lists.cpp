#include "region/region_lists.h"

#include "app/memory_controls.h"
#include "data/embedded.h"
#include "regex/regex_matcher.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

const Text& allCitiesItem() {
  static const Text item = gbk("全部,");
  return item;
}

// Fills 组合框1 with the headings and selects the first (nothing is selected
// when there are none).
void fillProvinces(Controls& controls, const Text& page, const Text& pattern) {
  RegexMatcher matcher;
  matcher.create(pattern, page);
  const int n = matcher.matchCount();
  int k = 0;
  for (int i = 1; i <= n; ++i) {
    const Text heading = matcher.subMatchText(i, 1);
    // Link matches have an empty heading group.
    if (!heading.empty()) controls.comboInsert(ComboBox::province, k++, heading);
  }
  controls.setComboSelection(ComboBox::province, 0);
}

}  // namespace

const Text& regionPattern() {
  static const Text pattern =
      gbk("<p><span>(.*?)：</span></p>|<a href=\"/haoduan/(.*?)/\" target=\"_blank\"><font "
          "color=\"\">(.*?)</font></a>");
  return pattern;
}

Text regionPageText() {
  return bytesToText(regionPage());
}

void buildProvinceList(Controls& controls, const Text& page, const Text& pattern) {
  fillProvinces(controls, page, pattern);
  buildCityList(controls, page, pattern);
}

void buildCityList(Controls& controls, const Text& page, const Text& pattern) {
  RegexMatcher matcher;
  matcher.create(pattern, page);
  const int sel = controls.comboSelection(ComboBox::province);
  controls.comboClear(ComboBox::city);
  controls.comboInsert(ComboBox::city, 0, allCitiesItem());
  const int n = matcher.matchCount();
  int j = 0;
  Text carried;
  for (int i = 1; i <= n; ++i) {
    Text current = matcher.subMatchText(i, 1);
    // The next heading after the selected province's cities ends its list.
    if (!current.empty() && j >= 1) break;
    // A link belongs to the heading last met, once that is the selected one.
    if (current.empty()) current = carried;
    const Text province = controls.comboItemText(ComboBox::province, sel);
    if (compareTexts(current, province) == 0) {
      carried = current;
      const Text slug = matcher.subMatchText(i, 2);
      if (!slug.empty()) {
        ++j;
        controls.comboInsert(ComboBox::city, j, joinTexts(matcher.subMatchText(i, 3), ",", slug));
      }
    }
  }
  controls.setComboSelection(ComboBox::city, 0);
}

void onMainWindowCreated(Controls& controls) {
  buildProvinceList(controls, regionPageText(), regionPattern());
}

void onProvinceSelected(Controls& controls) {
  buildCityList(controls, regionPageText(), regionPattern());
}

std::vector<Text> regionProvinces() {
  MemoryControls controls;
  fillProvinces(controls, regionPageText(), regionPattern());
  return controls.items(ComboBox::province);
}

std::vector<RegionCity> regionCities(const Text& province) {
  const Text page = regionPageText();
  MemoryControls controls;
  fillProvinces(controls, page, regionPattern());
  const std::vector<Text> provinces = controls.items(ComboBox::province);
  int sel = -1;
  for (std::size_t i = 0; i < provinces.size(); ++i) {
    if (provinces[i] == province) {
      sel = static_cast<int>(i);
      break;
    }
  }
  // With nothing selected the builder would list the first block's cities.
  if (sel < 0) return {};
  controls.setComboSelection(ComboBox::province, sel);
  buildCityList(controls, page, regionPattern());
  std::vector<RegionCity> cities;
  const std::vector<Text> items = controls.items(ComboBox::city);
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::size_t comma = items[i].find(',');
    cities.push_back({province, items[i].substr(0, comma),
                      comma == Text::npos ? Text() : items[i].substr(comma + 1)});
  }
  return cities;
}

}  // namespace haoduan
