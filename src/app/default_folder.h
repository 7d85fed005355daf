// Where a generation writes when 编辑框1 is empty: one policy for both windows.
//
// The program's own folder wherever it can take the files: a build tree or
// a portable copy in a folder of the user's. An installed program cannot (its
// folder belongs to the system), so there the files go to the user's
// documents folder, or the home folder when there is none. A folder is taken
// only if it is usable (it exists and the user may create files in it: the
// window's platform decides) and GBK can spell its path (the jobs name files
// in GBK; a path it cannot spell would send every file elsewhere, or nowhere).
//
// Window thread, at start-up; each window gathers its places.
#pragma once

#include <functional>
#include <string>

#include "text/text.h"

namespace haoduan {

struct DefaultFolderPlaces {
  std::string programFolder;  // UTF-8: the running program's folder ("" when unknown)
  std::string documents;      // UTF-8: the user's documents folder ("" when unknown)
  std::string home;           // UTF-8: the user's home folder ("" when none is used)
  // The program's folder is part of an installed tree, whatever its permissions.
  bool installed = false;
  // The folder exists and the user may create files in it.
  std::function<bool(const std::string& folderUtf8)> usable;
};

// The folder as GBK text without a trailing separator, or "" for the
// program's own folder. When no place qualifies the result is "" as well:
// the job then reports why it could not write there.
Text chooseDefaultFolder(const DefaultFolderPlaces& places);

// The folder the user picked with 按钮3 "选择", as 编辑框1 takes it (UTF-8),
// with the platform's separator added (a drive root that has one gets a
// second). Any folder the system can name is taken, whether GBK can spell
// it or not: the file is named from 编辑框1 in full.
std::string chosenFolderBoxText(const std::string& folderUtf8);

// Where the chooser of 选择 opens: where the files would go now. The folder
// in 编辑框1 (GBK) when `isFolder` finds it, else the default folder (GBK),
// else the program's own folder (UTF-8). UTF-8, without a trailing separator
// but for a root ("/", "D:\").
std::string chooserStartFolder(const Text& pathBox, const Text& defaultFolder,
                               const std::string& programFolderUtf8,
                               const std::function<bool(const std::string& utf8)>& isFolder);

}  // namespace haoduan
