#include "gui/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <memory>

namespace haoduan {

QFileDialog* makeFolderDialog(QWidget* parent, const QString& startFolder) {
  auto* dialog = new QFileDialog(parent, QStringLiteral("选择保存的文件夹"));
  dialog->setObjectName(QStringLiteral("folderDialog"));
  // Qt's own dialog on every desktop, so the side bar and columns below hold.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setViewMode(QFileDialog::Detail);

  const QString home = QDir::homePath();
  dialog->setDirectory(!startFolder.isEmpty() && QDir(startFolder).exists() ? startFolder : home);

  QList<QUrl> places;
  for (QStandardPaths::StandardLocation where :
       {QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation}) {
    const QString folder = QStandardPaths::writableLocation(where);
    if (!folder.isEmpty() && folder != home && QDir(folder).exists()) {
      places << QUrl::fromLocalFile(folder);
    }
  }
  places << QUrl::fromLocalFile(home) << QUrl::fromLocalFile(QDir::rootPath());
  dialog->setSidebarUrls(places);

  dialog->resize(760, 480);
  if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Name first and wide; size, type and date readable beside it.
    view->header()->resizeSection(0, 300);
    view->header()->resizeSection(1, 80);
    view->header()->resizeSection(2, 90);
    view->header()->resizeSection(3, 150);
  }
  return dialog;
}

QString chooseFolderWithDialog(QWidget* parent, const QString& startFolder) {
  std::unique_ptr<QFileDialog> dialog(makeFolderDialog(parent, startFolder));
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace haoduan
