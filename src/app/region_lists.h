// The province and city lists of the window, filled from the region directory
// (region/region_directory.h, where the directory's own accessors live).
//
// Both handlers run on the window thread only. onMainWindowCreated fills
// 组合框1 with the province headings, selects the first and calls
// onProvinceSelected, which rebuilds 组合框3 as "全部," followed by one
// "name,slug" item per city of the selected province and selects "全部,".
#pragma once

#include "app/controls.h"
#include "region/region_directory.h"
#include "text/text.h"

namespace haoduan {

void onMainWindowCreated(Controls& controls);
void onProvinceSelected(Controls& controls);

// The builders behind the two handlers, over a given directory (the handlers
// pass the built-in one). An empty directory leaves 组合框1 empty with
// nothing selected and 组合框3 holding only "全部,".
void buildProvinceList(Controls& controls, const RegionDirectory& directory);
void buildCityList(Controls& controls, const RegionDirectory& directory);

}  // namespace haoduan
