// Where a generation writes when 编辑框1 is empty, on Windows.
//
// The program's own folder wherever the user may create files there: a
// portable copy unpacked into a folder of the user's. A copy under Program
// Files cannot take them, so there the files go to the user's Documents
// folder.
//
// Window thread, at start-up.
#pragma once

#include <functional>
#include <string>

#include "text/text.h"

namespace haoduan::win32 {

struct DefaultFolderPlaces {
  std::wstring programFolder;  // the running program's folder
  std::wstring documents;      // the user's Documents folder ("" when unknown)
  // Whether the user may create files in a folder; a trial file by default.
  std::function<bool(const std::wstring& folder)> writable;
};

// The places of this process.
DefaultFolderPlaces currentDefaultFolderPlaces();

// The folder as GBK text without a trailing separator, or "" for the
// program's own folder. Documents is taken only when it is writable and GBK
// can spell its path (the jobs name files in GBK); otherwise "" as well, and
// the job reports why it could not write to the program's folder.
Text chooseDefaultFolder(const DefaultFolderPlaces& places);

}  // namespace haoduan::win32
