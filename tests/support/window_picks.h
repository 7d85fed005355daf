// Picking in the in-memory window the way a user does: the province (its city
// list is then rebuilt), then a city item ("杭州,hangzhou" or "全部,").
// Arguments are UTF-8; a name that is not listed fails the test.
#pragma once

#include <string>

#include "support/memory_controls.h"

namespace haoduan::test {

void pickProvince(MemoryControls& controls, const std::string& province);
void pickCity(MemoryControls& controls, const std::string& item);
// A fresh window: the lists built at start-up, then both picks.
void pickInWindow(MemoryControls& controls, const std::string& province, const std::string& item);

}  // namespace haoduan::test
