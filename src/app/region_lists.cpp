/*
 * Fills the province combo box from a region directory's headings and rebuilds the city combo box
 * for whichever province is selected. The window handlers call the builders with the built-in
 * directory. The province builder ends by rebuilding the cities, so after either call the two
 * lists agree.
 */
#include "app/region_lists.h"

#include "text/encoding.h"

namespace haoduan {
namespace {

const Text& allCitiesItem() {
  static const Text item = gbk("全部,");
  return item;
}

}  // namespace

void buildProvinceList(Controls& controls, const RegionDirectory& directory) {
  int k = 0;
  for (const Text& heading : directory.provinces()) {
    controls.comboInsert(ComboBox::province, k++, heading);
  }
  // Nothing is selected when there are no headings.
  controls.setComboSelection(ComboBox::province, 0);
  buildCityList(controls, directory);
}

void buildCityList(Controls& controls, const RegionDirectory& directory) {
  const Text province = controls.selectedItemText(ComboBox::province);
  controls.comboClear(ComboBox::city);
  // The all-cities item takes index 0, so the cities start at index 1, which is why j is
  // pre-incremented below.
  controls.comboInsert(ComboBox::city, 0, allCitiesItem());
  int j = 0;
  for (const RegionCity& c : directory.cities(province)) {
    controls.comboInsert(ComboBox::city, ++j, joinTexts(c.name, ",", c.slug));
  }
  controls.setComboSelection(ComboBox::city, 0);
}

void onMainWindowCreated(Controls& controls) {
  buildProvinceList(controls, RegionDirectory::builtIn());
}

void onProvinceSelected(Controls& controls) {
  buildCityList(controls, RegionDirectory::builtIn());
}

}  // namespace haoduan
