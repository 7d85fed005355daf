// The places the default-folder policy (app/default_folder.h) chooses from,
// as the native window finds them: the program's folder, the user's Documents
// folder, and a trial file for whether the user may create files in a folder
// (a copy under Program Files cannot take them).
//
// Window thread, at start-up.
#pragma once

#include <string>

#include "app/default_folder.h"

namespace haoduan::win32 {

DefaultFolderPlaces currentDefaultFolderPlaces();

// The user's download folder (empty when the system names none): where the
// import's file chooser starts, since a data file fetched with a browser
// lands there.
std::wstring downloadsFolder();

}  // namespace haoduan::win32
