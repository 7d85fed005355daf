#include "gui/folder_chooser.h"

#include <QFileDialog>

namespace haoduan {

QString chooseFolderWithDialog(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("选择保存的文件夹"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace haoduan
