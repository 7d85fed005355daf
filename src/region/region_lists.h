// The province and city lists of the window, built from the embedded region page.
//
// Both run on the window thread only. onMainWindowCreated fills 组合框1 with
// the province headings, selects the first and calls onProvinceSelected, which
// rebuilds 组合框3 as "全部," followed by one "name,slug" item per city of the
// selected province and selects "全部,".
#pragma once

#include "app/controls.h"

namespace haoduan {

void onMainWindowCreated(Controls& controls);
void onProvinceSelected(Controls& controls);

}  // namespace haoduan
