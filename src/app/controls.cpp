#include "app/controls.h"

#include "text/encoding.h"

namespace haoduan {

// Controls that hold GBK only (the in-memory ones) spell what GBK spells.
std::string Controls::editTextUtf8(EditBox box) {
  return gbkToUtf8(editText(box));
}

void Controls::setEditTextUtf8(EditBox box, const std::string& utf8) {
  setEditText(box, utf8ToGbk(utf8));
}

}  // namespace haoduan
