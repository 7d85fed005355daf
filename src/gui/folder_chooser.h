// The folder chooser behind 按钮3 "选择", kept behind a function type so tests
// can answer it without a dialog.
#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace haoduan {

// Asks the user for a folder; the chosen folder's path, or an empty string
// when the user cancelled. Runs on the window thread.
using FolderChooser = std::function<QString(QWidget* parent)>;

// The real chooser's dialog, not yet shown: folders only, the prompt
// "选择保存的文件夹", a field in which the user may type a path, opened at
// startFolder (the home folder when that does not exist), with the user's
// documents, desktop and home folders in its side bar and a name column
// wide enough for Chinese folder names. Modal for the whole application.
QFileDialog* makeFolderDialog(QWidget* parent, const QString& startFolder);

// Shows makeFolderDialog and gives the chosen folder ("" when cancelled).
QString chooseFolderWithDialog(QWidget* parent, const QString& startFolder);

}  // namespace haoduan
