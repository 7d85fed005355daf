#include "gui/default_folder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "haoduan/version.h"

namespace haoduan {

DefaultFolderPlaces currentDefaultFolderPlaces() {
  DefaultFolderPlaces places;
  // Spelled as the system spells it: a GBK form could hide what GBK cannot spell.
  const QString program = QCoreApplication::applicationDirPath();
  places.programFolder = program.toStdString();
  places.documents =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  places.home = QDir::homePath().toStdString();
  const QString entry = QStringLiteral("/../share/applications/") + QString::fromLatin1(kAppId) +
                        QStringLiteral(".desktop");
  places.installed = !program.isEmpty() && QFileInfo::exists(program + entry);
  places.usable = [](const std::string& folder) {
    const QString f = QString::fromStdString(folder);
    return QFileInfo(f).isDir() && ::access(QFile::encodeName(f).constData(), W_OK | X_OK) == 0;
  };
  return places;
}

}  // namespace haoduan
