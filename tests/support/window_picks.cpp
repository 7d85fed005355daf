#include "support/window_picks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/region_lists.h"
#include "text/encoding.h"

namespace haoduan::test {
namespace {

// Selects the item; false when it is not in the list.
bool pick(MemoryControls& controls, ComboBox box, const std::string& itemUtf8) {
  const auto items = controls.items(box);
  const auto it = std::find(items.begin(), items.end(), utf8ToGbk(itemUtf8));
  if (it == items.end()) return false;
  controls.setComboSelection(box, static_cast<int>(it - items.begin()));
  return true;
}

}  // namespace

void pickProvince(MemoryControls& controls, const std::string& province) {
  if (!pick(controls, ComboBox::province, province)) {
    ADD_FAILURE() << "no province " << province;
    return;
  }
  onProvinceSelected(controls);
}

void pickCity(MemoryControls& controls, const std::string& item) {
  if (!pick(controls, ComboBox::city, item)) ADD_FAILURE() << "no city item " << item;
}

void pickInWindow(MemoryControls& controls, const std::string& province, const std::string& item) {
  onMainWindowCreated(controls);
  pickProvince(controls, province);
  pickCity(controls, item);
}

}  // namespace haoduan::test
