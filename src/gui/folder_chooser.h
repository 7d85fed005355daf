// The folder chooser behind 按钮3 "选择", kept behind a function type so tests
// can answer it without a dialog.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace haoduan {

// Asks the user for a folder; the chosen folder's path, or an empty string
// when the user cancelled. Runs on the window thread.
using FolderChooser = std::function<QString(QWidget* parent)>;

// The real chooser: a folder-only file dialog with the prompt
// "选择保存的文件夹" and a field in which the user may type a path. It is
// modal for the whole application while it is open.
QString chooseFolderWithDialog(QWidget* parent);

}  // namespace haoduan
