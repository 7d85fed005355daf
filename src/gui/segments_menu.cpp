/*
 * Builds the segment box's context menu and the small dialogs it opens, and supplies the window's
 * side of MenuActions. Each time the menu pops up, build() takes a snapshot of the box and the
 * window jobs in a MenuContext. It then turns the entries from segmentsMenuEntries into actions
 * that call runMenuAction. The lookup dialog answers once typing pauses. The segment data dialog
 * imports, resets or only records an update address; SegmentsMenu starts that update as a window
 * job once the dialog has closed. Every dialog runs through runner_, and message boxes are deleted
 * as soon as the runner returns.
 */
#include "gui/segments_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/data_update_job.h"
#include "app/shared_state.h"
#include "app/window_jobs.h"
#include "gui/qt_controls.h"
#include "gui/segment_edit.h"

namespace haoduan {
namespace {

QAction* addAction(QMenu* menu, const char* name, const QString& text) {
  // The object name comes from the entry's Latin-1 name, so the item can be found by name rather
  // than by its translated label.
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

QString chooseSegmentDataFile(QWidget* parent) {
  QFileDialog dialog(parent, QString::fromUtf8(menu_text::kImportChooserTitle));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList patterns;
  for (const char* pattern : kDataFilePatterns) patterns << QString::fromLatin1(pattern);
  // Gives two filters: the data label with all kDataFilePatterns joined by spaces in parentheses,
  // then all files as "(*)".
  dialog.setNameFilters({QString::fromUtf8(menu_text::kDataFiles) + QStringLiteral(" (") +
                             patterns.join(u' ') + QStringLiteral(")"),
                         QString::fromUtf8(menu_text::kAllFiles) + QStringLiteral(" (*)")});
  // Where a data file fetched with a browser lands.
  dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  dialog.setWindowModality(Qt::ApplicationModal);
  // A cancelled dialog and an accepted one with no selection both give an empty string, which
  // callers read as "nothing chosen".
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

LookupDialog::LookupDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("lookupDialog"));
  setWindowTitle(QString::fromUtf8(menu_text::kLookupTitle));
  input_ = new QPlainTextEdit(this);
  input_->setObjectName(QStringLiteral("lookupInput"));
  // The placeholder shows a bare number and a spaced international form as examples of input.
  input_->setPlaceholderText(QStringLiteral("13805718888\n+86 130-0360-1234"));
  input_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Numbers are one per line: Tab moves on, as in any dialog.
  input_->setTabChangesFocus(true);
  result_ = new QPlainTextEdit(this);
  result_->setTabChangesFocus(true);
  result_->setObjectName(QStringLiteral("lookupResult"));
  result_->setReadOnly(true);
  result_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* boxes = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QString::fromUtf8(menu_text::kLookupInput), this));
  left->addWidget(input_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QString::fromUtf8(menu_text::kLookupResult), this));
  right->addWidget(result_);
  boxes->addLayout(left, 1);
  boxes->addLayout(right, 3);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* copy =
      buttons->addButton(QString::fromUtf8(menu_text::kCopyResult), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("copyResultButton"));
  QPushButton* close =
      buttons->addButton(QString::fromUtf8(menu_text::kClose), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  // Looks up first so the clipboard gets the answer to the current input, even when the pause
  // timer has not fired yet.
  connect(copy, &QPushButton::clicked, this, [this] {
    lookUpNow();
    QApplication::clipboard()->setText(result_->toPlainText());
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(boxes);
  layout->addWidget(buttons);
  resize(900, 400);

  // Answers once the typing or pasting has paused, so a long paste is
  // looked up once rather than at every keystroke.
  pause_ = new QTimer(this);
  // Single-shot: together with the restart on every textChanged, lookUpNow runs once,
  // kLookupPauseMs after the last change.
  pause_->setSingleShot(true);
  pause_->setInterval(menu_text::kLookupPauseMs);
  connect(pause_, &QTimer::timeout, this, &LookupDialog::lookUpNow);
  // qOverload picks the argument-less start(), so each restart keeps the interval set above.
  connect(input_, &QPlainTextEdit::textChanged, pause_, qOverload<>(&QTimer::start));
}

void LookupDialog::lookUpNow() {
  // Stopping the timer keeps a pending timeout from looking the same input up again after a direct
  // call, such as the copy button's.
  pause_->stop();
  const QString answer = toQString(lookupNumbersText(toText(input_->toPlainText())));
  // Columns as wide as the widest number given, and never narrower than a
  // long city name, so each answer lines up under the one above.
  const QFontMetrics metrics(result_->font());
  // The long city name's width is the floor for the first column.
  int widest = metrics.horizontalAdvance(QStringLiteral("克孜勒苏柯尔克孜"));
  for (QStringView line : QStringView(answer).split(u'\n')) {
    // Measures only the text before a line's first tab; for a line with no tab, indexOf gives -1
    // and left(-1) keeps the whole line.
    widest = std::max(widest, metrics.horizontalAdvance(line.left(line.indexOf(u'\t')).toString()));
  }
  // The tab stop is the widest first column plus the width of two digits as a gap.
  result_->setTabStopDistance(widest + metrics.horizontalAdvance(QStringLiteral("00")));
  result_->setPlainText(answer);
}

SegmentDataDialog::SegmentDataDialog(bool changesAllowed, DialogRunner runner, FileChooser chooser,
                                     QWidget* parent)
    : QDialog(parent), runner_(std::move(runner)), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("segmentDataDialog"));
  setWindowTitle(QString::fromUtf8(menu_text::kDataTitle));
  summary_ = new QLabel(toQString(segmentDataSummaryText()), this);
  summary_->setObjectName(QStringLiteral("segmentDataSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* import =
      buttons->addButton(QString::fromUtf8(menu_text::kImport), QDialogButtonBox::ActionRole);
  import->setObjectName(QStringLiteral("importDataButton"));
  QPushButton* update =
      buttons->addButton(QString::fromUtf8(menu_text::kUpdate), QDialogButtonBox::ActionRole);
  update->setObjectName(QStringLiteral("updateDataButton"));
  // Import, update and reset are all disabled while changesAllowed is false.
  update->setEnabled(changesAllowed);
  connect(update, &QPushButton::clicked, this, &SegmentDataDialog::onUpdateClicked);
  QPushButton* reset =
      buttons->addButton(QString::fromUtf8(menu_text::kReset), QDialogButtonBox::ActionRole);
  reset->setObjectName(QStringLiteral("resetDataButton"));
  QPushButton* close =
      buttons->addButton(QString::fromUtf8(menu_text::kClose), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  import->setEnabled(changesAllowed);
  reset_ = reset;
  changesAllowed_ = changesAllowed;
  // Reset also needs resetDataAllowed(); showOutcome recomputes this after every change.
  reset->setEnabled(changesAllowed && resetDataAllowed());
  connect(import, &QPushButton::clicked, this, &SegmentDataDialog::onImportClicked);
  connect(reset, &QPushButton::clicked, this, &SegmentDataDialog::onResetClicked);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  // The busy note appears only when changes are not allowed.
  if (!changesAllowed) {
    layout->addWidget(new QLabel(QString::fromUtf8(menu_text::kDataBusy), this));
  }
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void SegmentDataDialog::onImportClicked() {
  // With no chooser set, or when the user cancels, the path is empty and nothing happens.
  const QString path = chooser_ ? chooser_(this) : QString();
  if (path.isEmpty()) return;
  // importDataAsking calls the lambda for each confirmation it needs. Cancel is the default
  // button, so pressing Enter declines, and only Ok confirms. The box is deleted once the runner
  // returns.
  const DataChange change = importDataAsking(path.toStdString(), [this](const Text& question) {
    QMessageBox* ask = makeMessageBox(toQString(question), this);
    ask->setWindowTitle(QString::fromUtf8(menu_text::kConfirmTitle));
    ask->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    ask->setDefaultButton(QMessageBox::Cancel);
    const bool confirmed = runner_(*ask) == QMessageBox::Ok;
    delete ask;
    return confirmed;
  });
  // An import that gives no message leaves the summary unchanged and shows nothing.
  if (!change.message.empty()) showOutcome(change);
}

void SegmentDataDialog::onUpdateClicked() {
  QInputDialog ask(this);
  ask.setObjectName(QStringLiteral("updateUrlDialog"));
  ask.setWindowTitle(QString::fromUtf8(menu_text::kUpdateTitle));
  ask.setLabelText(QString::fromUtf8(menu_text::kUpdateLabel));
  ask.setInputMode(QInputDialog::TextInput);
  ask.setTextValue(QString::fromStdString(defaultDataUpdateUrl()));
  ask.setOkButtonText(QString::fromUtf8(menu_text::kUpdateStart));
  ask.setCancelButtonText(QString::fromUtf8(menu_text::kCancel));
  // The dialog is at least 560 pixels wide, so a full address fits in the line edit.
  ask.resize(std::max(ask.sizeHint().width(), 560), ask.sizeHint().height());
  if (runner_(ask) != QDialog::Accepted) return;
  // Surrounding spaces are trimmed. An address that is empty after trimming leaves updateUrl_
  // empty and keeps this dialog open.
  const std::string url = ask.textValue().trimmed().toStdString();
  if (url.empty()) return;
  // The download takes a while: it runs as a job of the window, with its
  // progress in the bar and 停止更新号段数据 in the menu, not in this dialog.
  updateUrl_ = url;
  // Accepting closes the dialog; showSegmentData then reads updateUrl() and starts the job.
  accept();
}

void SegmentDataDialog::onResetClicked() {
  // Deleting the user's import is not undone by a click: ask first.
  QMessageBox* ask = makeMessageBox(QString::fromUtf8(menu_text::kResetQuestion), this);
  ask->setWindowTitle(QString::fromUtf8(menu_text::kConfirmTitle));
  ask->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  ask->setDefaultButton(QMessageBox::Cancel);
  const bool confirmed = runner_(*ask) == QMessageBox::Ok;
  delete ask;
  if (confirmed) showOutcome(resetDataFromMenu());
}

void SegmentDataDialog::showOutcome(const DataChange& change) {
  // Refreshes the summary and the reset button after any change, before the outcome box appears.
  summary_->setText(toQString(segmentDataSummaryText()));
  reset_->setEnabled(changesAllowed_ && resetDataAllowed());
  // The summary may have more lines now: the dialog grows to show them all.
  adjustSize();
  QMessageBox* box = makeMessageBox(toQString(change.message), this);
  runner_(*box);
  delete box;
}

// The edit box is the QObject parent, so the menu object is destroyed with the box. By default
// dialogs run with exec() and files come from chooseSegmentDataFile.
SegmentsMenu::SegmentsMenu(SegmentEdit* edit, SharedState& state, WindowJobs& jobs)
    : QObject(edit),
      edit_(edit),
      state_(state),
      jobs_(jobs),
      runner_([](QDialog& dialog) { return dialog.exec(); }),
      chooser_(chooseSegmentDataFile) {}

void SegmentsMenu::popup(const QPoint& globalPos) {
  QMenu* menu = build();
  // Each popup builds a fresh menu, so enablement reflects the current state; WA_DeleteOnClose
  // frees it when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

QMenu* SegmentsMenu::build() {
  auto* menu = new QMenu(edit_);
  menu->setObjectName(QStringLiteral("segmentsMenu"));
  // Snapshot of the box and of the jobs; the entries' enabled flags are decided from it.
  MenuContext context;
  context.writable = !edit_->isReadOnly();
  context.hasSelection = edit_->textCursor().hasSelection();
  context.canUndo = edit_->document()->isUndoAvailable();
  context.canPaste = edit_->canPaste();
  context.boxEmpty = edit_->document()->isEmpty();
  context.jobsRunning = jobs_.anyRunning();
  context.harvestRunning = jobs_.harvestRunning();
  context.generationRunning = jobs_.generationRunning();
  context.dataUpdateRunning = jobs_.dataUpdateRunning();

  // into is the menu that receives entries: a submenu entry redirects into until submenuEnd, so
  // separators and items in between land in the submenu.
  QMenu* into = menu;
  for (const MenuEntry& e : segmentsMenuEntries(context)) {
    switch (e.kind) {
      case MenuEntry::Kind::separator:
        into->addSeparator();
        continue;
      case MenuEntry::Kind::submenu:
        // Each submenu is named "carrierMenu", and its action takes the entry's object name and
        // enabled flag.
        into = menu->addMenu(QString::fromUtf8(e.label));
        into->setObjectName(QStringLiteral("carrierMenu"));
        into->menuAction()->setObjectName(QString::fromLatin1(e.objectName));
        into->menuAction()->setEnabled(e.enabled);
        continue;
      case MenuEntry::Kind::submenuEnd:
        into = menu;
        continue;
      case MenuEntry::Kind::item:
        break;
    }
    QAction* action = addAction(into, e.objectName, QString::fromUtf8(e.label));
    action->setEnabled(e.enabled);
    const QKeySequence shortcut = shortcutOf(e.action);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // The box's own edits act at once; the rest open dialogs or change the
    // box once the menu has closed (queued), never from inside its click.
    connect(
        action, &QAction::triggered, this,
        [this, which = e.action] { runMenuAction(which, *this, jobs_); },
        isEditAction(e.action) ? Qt::DirectConnection : Qt::QueuedConnection);
  }
  return menu;
}

bool SegmentsMenu::isEditAction(MenuAction action) {
  // Relies on the MenuAction enum's order: every action declared up to selectAll counts as an edit
  // of the box and is connected directly.
  return action <= MenuAction::selectAll;
}

QKeySequence SegmentsMenu::shortcutOf(MenuAction action) {
  switch (action) {
    case MenuAction::undo:
      return QKeySequence::Undo;
    case MenuAction::cut:
      return QKeySequence::Cut;
    case MenuAction::copy:
      return QKeySequence::Copy;
    case MenuAction::paste:
      return QKeySequence::Paste;
    case MenuAction::remove:
      return QKeySequence::Delete;
    case MenuAction::selectAll:
      return QKeySequence::SelectAll;
    default:
      return {};
  }
}

void SegmentsMenu::editBox(MenuAction action) {
  switch (action) {
    case MenuAction::undo:
      edit_->undo();
      break;
    case MenuAction::cut:
      edit_->cut();
      break;
    case MenuAction::copy:
      edit_->copy();
      break;
    case MenuAction::paste:
      edit_->paste();
      break;
    case MenuAction::remove: {
      // Removes only the selection; with no selection the text stays as it is.
      QTextCursor cursor = edit_->textCursor();
      cursor.removeSelectedText();
      edit_->setTextCursor(cursor);
      break;
    }
    case MenuAction::selectAll:
      edit_->selectAll();
      break;
    default:
      break;
  }
}

Text SegmentsMenu::segmentBoxText() {
  // wholeText joins the joined pieces back without breaks, so the menu actions see the segments
  // exactly as typed.
  return toText(edit_->wholeText());
}

void SegmentsMenu::replaceSegmentBox(const Text& text) {
  // replaceWholeText makes the change a single step that undo reverses.
  edit_->replaceWholeText(toQString(text));
}

// typed is both the text the dialog starts with and, only on Ok, the text entered; on cancel it is
// left unchanged and the call returns false.
bool SegmentsMenu::askPrefixes(const Text& label, Text* typed) {
  QInputDialog dialog(edit_->window());
  dialog.setObjectName(QStringLiteral("prefixDialog"));
  dialog.setWindowTitle(QString::fromUtf8(menu_text::kPrefixTitle));
  dialog.setLabelText(toQString(label));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(toQString(*typed));
  dialog.setOkButtonText(QString::fromUtf8(menu_text::kOk));
  dialog.setCancelButtonText(QString::fromUtf8(menu_text::kCancel));
  if (runner_(dialog) != QDialog::Accepted) return false;
  *typed = toText(dialog.textValue());
  return true;
}

void SegmentsMenu::showLookup() {
  LookupDialog dialog(edit_->window());
  runner_(dialog);
}

void SegmentsMenu::showSegmentData() {
  // Changes are allowed only when no window job runs.
  SegmentDataDialog dialog(!jobs_.anyRunning(), runner_, chooser_, edit_->window());
  runner_(dialog);
  // The update starts only if the dialog returned an address and setJobControls has provided
  // controls; otherwise the address is dropped.
  if (!dialog.updateUrl().empty() && controls_)
    jobs_.startDataUpdate(controls_, dialog.updateUrl());
}

QString SegmentsMenu::noticePlace() {
  // Installed, NOTICE sits in the package's documents beside the program's
  // tree; a build tree has it at the top of the sources.
  const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/../share/doc/haoduan/NOTICE"));
  // Falls back to the system documents path without checking that the file exists there.
  return QFileInfo::exists(installed) ? installed : QStringLiteral("/usr/share/doc/haoduan/NOTICE");
}

void SegmentsMenu::showAbout() {
  QMessageBox* box = makeMessageBox(
      toQString(aboutText(state_.defaultFolder, toText(noticePlace()))), edit_->window());
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setWindowTitle(QString::fromUtf8(menu_text::kAboutTitle));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  runner_(*box);
  delete box;
}

void SegmentsMenu::showInfo(const Text& text) {
  // A plain message box above the window, run through runner_ and deleted once it closes.
  QMessageBox* box = makeMessageBox(toQString(text), edit_->window());
  runner_(*box);
  delete box;
}

}  // namespace haoduan
