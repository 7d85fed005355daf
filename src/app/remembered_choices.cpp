/*
 * Writes the selected province, the selected city and the folder path into a ChoiceStore as UTF-8,
 * and puts them back into the controls on the next start, converting to and from the GBK the
 * controls hold. Restoring matches the stored texts against items the lists already hold, so the
 * lists must be filled before restoreChoices runs.
 */
#include "app/remembered_choices.h"

#include "app/region_lists.h"
#include "text/encoding.h"

namespace haoduan {
namespace {

// The index of the item whose text is `text`, or -1.
int itemIndex(Controls& controls, ComboBox box, const Text& text) {
  const int count = controls.comboCount(box);
  for (int i = 0; i < count; ++i) {
    if (controls.comboItemText(box, i) == text) return i;
  }
  return -1;
}

}  // namespace

void restoreChoices(Controls& controls, ChoiceStore& store,
                    const std::function<bool(const std::string& folderUtf8)>& isFolder) {
  const std::string province = store.get(kChoiceProvince);
  if (!province.empty()) {
    const int p = itemIndex(controls, ComboBox::province, utf8ToGbk(province));
    if (p >= 0) {
      controls.setComboSelection(ComboBox::province, p);
      // The city list depends on the province, so it is rebuilt before the stored city is looked
      // up in it; a city is only tried once its province has been found.
      onProvinceSelected(controls);
      const int c = itemIndex(controls, ComboBox::city, utf8ToGbk(store.get(kChoiceCity)));
      if (c >= 0) controls.setComboSelection(ComboBox::city, c);
    }
  }
  const std::string folder = store.get(kChoiceFolder);
  // A folder since removed (a USB stick) is not offered again.
  if (!folder.empty() && isFolder && isFolder(folder)) {
    controls.setEditTextUtf8(EditBox::path, folder);
  }
}

void saveChoices(Controls& controls, ChoiceStore& store) {
  store.set(kChoiceProvince, gbkToUtf8(controls.selectedItemText(ComboBox::province)));
  store.set(kChoiceCity, gbkToUtf8(controls.selectedItemText(ComboBox::city)));
  store.set(kChoiceFolder, controls.editTextUtf8(EditBox::path));
}

}  // namespace haoduan
