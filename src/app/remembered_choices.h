// What the window remembers from one start to the next: the province, the
// city and the folder last chosen. Nothing else is kept, and a first start
// (nothing stored) is the window as the form draws it.
//
// Each window keeps the texts where its platform keeps a user's settings
// (ChoiceStore); what is kept and how it is put back is decided here.
//
// Window thread only.
#pragma once

#include <functional>
#include <string>

#include "app/controls.h"

namespace haoduan {

// Small UTF-8 texts under fixed keys; "" for a key never set.
class ChoiceStore {
 public:
  virtual ~ChoiceStore() = default;
  virtual std::string get(const char* key) = 0;
  virtual void set(const char* key, const std::string& utf8) = 0;
};

// The keys, and the store's folder or registry key name.
inline constexpr const char* kChoiceProvince = "province";
inline constexpr const char* kChoiceCity = "city";
inline constexpr const char* kChoiceFolder = "folder";

// After the lists were filled: selects the stored province (rebuilding the
// city list) and city, and puts the stored folder into 编辑框1 when
// `isFolder` still finds it. A stored name the lists no longer have is
// passed over, and so is everything after it.
void restoreChoices(Controls& controls, ChoiceStore& store,
                    const std::function<bool(const std::string& folderUtf8)>& isFolder);

// As the window closes: the selections and 编辑框1 as they are now.
void saveChoices(Controls& controls, ChoiceStore& store);

}  // namespace haoduan
