// The places the default-folder policy (app/default_folder.h) chooses from,
// as the Qt window finds them: the running program, QStandardPaths' documents
// and home folders, an installed tree (bin/ next to share/applications/
// holding this program's desktop entry), the access check.
//
// Window thread, at start-up.
#pragma once

#include "app/default_folder.h"

namespace haoduan {

DefaultFolderPlaces currentDefaultFolderPlaces();

}  // namespace haoduan
