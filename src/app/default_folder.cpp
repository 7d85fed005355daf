#include "app/default_folder.h"

#include "text/encoding.h"

namespace haoduan {
namespace {

// The job adds the separator itself; "/" alone stays (a drive "C:" takes it back).
std::string withoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

Text chooseDefaultFolder(const DefaultFolderPlaces& places) {
  auto usable = [&](const std::string& folder) {
    return !folder.empty() && gbkCanSpell(folder) && places.usable && places.usable(folder);
  };
  if (!places.installed && usable(places.programFolder)) return Text();
  for (const std::string& place : {places.documents, places.home}) {
    const std::string folder = withoutTrailingSeparators(place);
    if (usable(folder)) return utf8ToGbk(folder);
  }
  return Text();
}

std::string chosenFolderBoxText(const std::string& folderUtf8) {
  return folderUtf8 + gbkToUtf8(pathSeparator());
}

std::string chooserStartFolder(const Text& pathBox, const Text& defaultFolder,
                               const std::string& programFolderUtf8,
                               const std::function<bool(const std::string& utf8)>& isFolder) {
  // A drive on its own ("D:") is the folder the drive is in now: its root is meant.
  const auto folderOf = [](const std::string& folder) {
    std::string f = withoutTrailingSeparators(folder);
    if (f.size() == 2 && f[1] == ':') f += '\\';
    return f;
  };
  if (!pathBox.empty()) {
    const std::string box = folderOf(gbkToUtf8(pathBox));
    if (isFolder(box)) return box;
  }
  if (!defaultFolder.empty()) return folderOf(gbkToUtf8(defaultFolder));
  return folderOf(programFolderUtf8);
}

}  // namespace haoduan
