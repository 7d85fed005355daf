#include "gui/default_folder.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "gui/qt_controls.h"
#include "haoduan/version.h"
#include "text/text.h"

namespace haoduan {
namespace {

bool canWriteIn(const QString& folder) {
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// GBK can spell the path: a file named from a path it cannot spell would be
// written somewhere else, or nowhere.
bool gbkCanSpell(const QString& path) {
  return toQString(toText(path)) == path;
}

}  // namespace

DefaultFolderPlaces currentDefaultFolderPlaces() {
  DefaultFolderPlaces places;
  places.programFolder = toQString(getRunDirectory());
  places.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  places.home = QDir::homePath();
  const QString entry = QStringLiteral("/../share/applications/") + QString::fromLatin1(kAppId) +
                        QStringLiteral(".desktop");
  places.installed =
      !places.programFolder.isEmpty() && QFileInfo::exists(places.programFolder + entry);
  places.writable = canWriteIn;
  return places;
}

QString chooseDefaultFolder(const DefaultFolderPlaces& places) {
  const auto writable = places.writable ? places.writable : canWriteIn;
  auto usable = [&](const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && writable(folder) &&
           gbkCanSpell(folder);
  };
  if (!places.installed && usable(places.programFolder)) return QString();
  for (const QString& folder : {places.documents, places.home}) {
    if (usable(folder)) return QDir::cleanPath(folder);
  }
  return QString();
}

}  // namespace haoduan
