// Where a generation writes when 编辑框1 is empty.
//
// The program's own folder wherever it can take the files: a build tree or
// a portable copy. An installed program cannot (its folder belongs to the
// system, and is not writable for the user), so there the files go to the
// user's documents folder, or the home folder when there is none.
//
// Window thread, at start-up.
#pragma once

#include <QString>
#include <functional>

namespace haoduan {

struct DefaultFolderPlaces {
  QString programFolder;  // the running program's folder
  QString documents;      // the user's documents folder ("" when unknown)
  QString home;           // the user's home folder
  // The program's folder is part of an installed tree (bin/ next to
  // share/applications/ holding this program's desktop entry).
  bool installed = false;
  // Whether the user may create files in a folder; the access check by default.
  std::function<bool(const QString& folder)> writable;
};

// The places of this process: the running program, QStandardPaths' documents
// and home folders.
DefaultFolderPlaces currentDefaultFolderPlaces();

// The folder a generation writes to when 编辑框1 is empty, without a
// trailing separator, or "" for the program's own folder. A folder is
// taken only if it exists, is writable and GBK can spell its path (the jobs
// name files in GBK). When no place qualifies the result is "": the job then
// reports why it could not write there.
QString chooseDefaultFolder(const DefaultFolderPlaces& places);

}  // namespace haoduan
