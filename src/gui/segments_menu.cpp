#include "gui/segments_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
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

#include "app/shared_state.h"
#include "gui/qt_controls.h"
#include "gui/segment_edit.h"
#include "offline/segment_data.h"

namespace haoduan {
namespace {

QAction* addAction(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

QString chooseSegmentDataFile(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("选择号段数据文件"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(
      {QStringLiteral("号段数据 (*.dat *.zdb *.tsv *.txt *.zip)"), QStringLiteral("所有文件 (*)")});
  dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

LookupDialog::LookupDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("lookupDialog"));
  setWindowTitle(QStringLiteral("查询号码归属地"));
  input_ = new QPlainTextEdit(this);
  input_->setObjectName(QStringLiteral("lookupInput"));
  input_->setPlaceholderText(QStringLiteral("13805718888\n+86 130-0360-1234"));
  input_->setLineWrapMode(QPlainTextEdit::NoWrap);
  result_ = new QPlainTextEdit(this);
  result_->setObjectName(QStringLiteral("lookupResult"));
  result_->setReadOnly(true);
  result_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* boxes = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("号码（每行一个，可带 +86、空格和横线）："), this));
  left->addWidget(input_);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("号码、省份、城市、运营商（用制表符分开）："), this));
  right->addWidget(result_);
  boxes->addLayout(left, 1);
  boxes->addLayout(right, 3);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* copy = buttons->addButton(QStringLiteral("复制结果"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("copyResultButton"));
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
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
  pause_->setSingleShot(true);
  pause_->setInterval(150);
  connect(pause_, &QTimer::timeout, this, &LookupDialog::lookUpNow);
  connect(input_, &QPlainTextEdit::textChanged, pause_, qOverload<>(&QTimer::start));
}

void LookupDialog::lookUpNow() {
  pause_->stop();
  const QString answer = toQString(lookupNumbersText(toText(input_->toPlainText())));
  // Columns as wide as the widest number given, and never narrower than a
  // long city name, so each answer lines up under the one above.
  const QFontMetrics metrics(result_->font());
  int widest = metrics.horizontalAdvance(QStringLiteral("克孜勒苏柯尔克孜"));
  for (QStringView line : QStringView(answer).split(u'\n')) {
    widest = std::max(widest, metrics.horizontalAdvance(line.left(line.indexOf(u'\t')).toString()));
  }
  result_->setTabStopDistance(widest + metrics.horizontalAdvance(QStringLiteral("00")));
  result_->setPlainText(answer);
}

SegmentDataDialog::SegmentDataDialog(bool changesAllowed, DialogRunner runner, FileChooser chooser,
                                     QWidget* parent)
    : QDialog(parent), runner_(std::move(runner)), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("segmentDataDialog"));
  setWindowTitle(QStringLiteral("号段数据"));
  summary_ = new QLabel(toQString(segmentDataSummaryText()), this);
  summary_->setObjectName(QStringLiteral("segmentDataSummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* import =
      buttons->addButton(QStringLiteral("导入新的号段数据…"), QDialogButtonBox::ActionRole);
  import->setObjectName(QStringLiteral("importDataButton"));
  QPushButton* reset =
      buttons->addButton(QStringLiteral("恢复内置数据"), QDialogButtonBox::ActionRole);
  reset->setObjectName(QStringLiteral("resetDataButton"));
  QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("closeButton"));
  import->setEnabled(changesAllowed);
  reset->setEnabled(changesAllowed);
  connect(import, &QPushButton::clicked, this, &SegmentDataDialog::onImportClicked);
  connect(reset, &QPushButton::clicked, this, &SegmentDataDialog::onResetClicked);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  if (!changesAllowed) {
    layout->addWidget(new QLabel(QStringLiteral("任务进行中，结束后才能更换号段数据。"), this));
  }
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void SegmentDataDialog::onImportClicked() {
  const QString path = chooser_ ? chooser_(this) : QString();
  if (path.isEmpty()) return;
  const QByteArray utf8 = path.toUtf8();
  const DataImportResult result = importSegmentData(std::string(utf8.constData(), utf8.size()));
  showOutcome(result.ok, QString::fromStdString(result.message));
}

void SegmentDataDialog::onResetClicked() {
  const DataImportResult result = resetSegmentData();
  showOutcome(result.ok, QString::fromStdString(result.message));
}

void SegmentDataDialog::showOutcome(bool /*ok*/, const QString& message) {
  summary_->setText(toQString(segmentDataSummaryText()));
  QMessageBox* box = makeMessageBox(message, this);
  runner_(*box);
  delete box;
}

SegmentsMenu::SegmentsMenu(SegmentEdit* edit, SharedState& state, std::function<bool()> jobsRunning)
    : QObject(edit),
      edit_(edit),
      state_(state),
      jobsRunning_(std::move(jobsRunning)),
      runner_([](QDialog& dialog) { return dialog.exec(); }),
      chooser_(chooseSegmentDataFile) {}

void SegmentsMenu::popup(const QPoint& globalPos) {
  QMenu* menu = build();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

QMenu* SegmentsMenu::build() {
  auto* menu = new QMenu(edit_);
  menu->setObjectName(QStringLiteral("segmentsMenu"));
  const bool writable = !edit_->isReadOnly();
  const bool selected = edit_->textCursor().hasSelection();

  QAction* undo = addAction(menu, "undoAction", QStringLiteral("撤销"));
  undo->setShortcut(QKeySequence::Undo);
  undo->setEnabled(writable && edit_->document()->isUndoAvailable());
  connect(undo, &QAction::triggered, edit_, &QPlainTextEdit::undo);
  menu->addSeparator();
  QAction* cut = addAction(menu, "cutAction", QStringLiteral("剪切"));
  cut->setShortcut(QKeySequence::Cut);
  cut->setEnabled(writable && selected);
  connect(cut, &QAction::triggered, edit_, &QPlainTextEdit::cut);
  QAction* copy = addAction(menu, "copyAction", QStringLiteral("复制"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(selected);
  connect(copy, &QAction::triggered, edit_, &QPlainTextEdit::copy);
  QAction* paste = addAction(menu, "pasteAction", QStringLiteral("粘贴"));
  paste->setShortcut(QKeySequence::Paste);
  paste->setEnabled(writable && edit_->canPaste());
  connect(paste, &QAction::triggered, edit_, &QPlainTextEdit::paste);
  QAction* remove = addAction(menu, "deleteAction", QStringLiteral("删除"));
  remove->setShortcut(QKeySequence::Delete);
  remove->setEnabled(writable && selected);
  connect(remove, &QAction::triggered, edit_, [this] {
    QTextCursor cursor = edit_->textCursor();
    cursor.removeSelectedText();
    edit_->setTextCursor(cursor);
  });
  menu->addSeparator();
  QAction* all = addAction(menu, "selectAllAction", QStringLiteral("全选"));
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!edit_->document()->isEmpty());
  connect(all, &QAction::triggered, edit_, &QPlainTextEdit::selectAll);
  menu->addSeparator();

  // The items below open dialogs or change the box once the menu has
  // closed (queued), never from inside the menu's own click.

  // The filters rewrite the box a job may be appending to: not while one runs.
  const bool filters = writable && !jobsRunning_();
  QMenu* carriers = menu->addMenu(QStringLiteral("只保留运营商"));
  carriers->setObjectName(QStringLiteral("carrierMenu"));
  carriers->menuAction()->setObjectName(QStringLiteral("keepCarrierAction"));
  carriers->menuAction()->setEnabled(filters);
  const std::pair<const char*, MenuCarrier> carrierItems[] = {
      {"移动", MenuCarrier::mobile},
      {"联通", MenuCarrier::unicom},
      {"电信", MenuCarrier::telecom},
      {"广电", MenuCarrier::broadnet},
      {"虚拟运营商", MenuCarrier::virtualOperators},
  };
  for (const auto& [name, which] : carrierItems) {
    QAction* item = carriers->addAction(QString::fromUtf8(name));
    item->setEnabled(filters);
    connect(
        item, &QAction::triggered, this, [this, which = which] { onKeepCarrier(which); },
        Qt::QueuedConnection);
  }
  QAction* unique = addAction(menu, "removeDuplicatesAction", QStringLiteral("去掉重复的号码段"));
  unique->setEnabled(filters);
  connect(unique, &QAction::triggered, this, &SegmentsMenu::onRemoveDuplicates,
          Qt::QueuedConnection);
  QAction* prefixes = addAction(menu, "keepPrefixesAction", QStringLiteral("只保留开头为…"));
  prefixes->setEnabled(filters);
  connect(prefixes, &QAction::triggered, this, &SegmentsMenu::onKeepPrefixes, Qt::QueuedConnection);
  menu->addSeparator();
  connect(addAction(menu, "lookupAction", QStringLiteral("查询号码归属地…")), &QAction::triggered,
          this, &SegmentsMenu::onLookup, Qt::QueuedConnection);
  connect(addAction(menu, "segmentDataAction", QStringLiteral("号段数据…")), &QAction::triggered,
          this, &SegmentsMenu::onSegmentData, Qt::QueuedConnection);
  connect(addAction(menu, "aboutAction", QStringLiteral("关于")), &QAction::triggered, this,
          &SegmentsMenu::onAbout, Qt::QueuedConnection);
  return menu;
}

void SegmentsMenu::applyEdit(const SegmentBoxEdit& edit) {
  // A job started since the menu opened would append to the text replaced here.
  if (jobsRunning_()) return;
  edit_->replaceWholeText(toQString(edit.text));
  // The box is the record of the segments: the list follows it, as after a harvest.
  state_.segmentList.replace(splitText(edit.text, " "));
  showInfo(toQString(edit.message));
}

void SegmentsMenu::onKeepCarrier(MenuCarrier which) {
  applyEdit(keepCarrier(toText(edit_->wholeText()), which));
}

void SegmentsMenu::onRemoveDuplicates() {
  applyEdit(removeDuplicateSegments(toText(edit_->wholeText())));
}

void SegmentsMenu::onKeepPrefixes() {
  QInputDialog dialog(edit_->window());
  dialog.setObjectName(QStringLiteral("prefixDialog"));
  dialog.setWindowTitle(QStringLiteral("只保留开头为"));
  dialog.setLabelText(
      QStringLiteral("号码段的开头（3 到 7 位数字，可写几个，用逗号或空格分开）："));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setOkButtonText(QStringLiteral("确定"));
  dialog.setCancelButtonText(QStringLiteral("取消"));
  if (runner_(dialog) != QDialog::Accepted) return;
  SegmentBoxEdit edit;
  Text reason;
  if (!keepPrefixes(toText(edit_->wholeText()), toText(dialog.textValue()), &edit, &reason)) {
    showInfo(toQString(reason));
    return;
  }
  applyEdit(edit);
}

void SegmentsMenu::onLookup() {
  LookupDialog dialog(edit_->window());
  runner_(dialog);
}

void SegmentsMenu::onSegmentData() {
  SegmentDataDialog dialog(!jobsRunning_(), runner_, chooser_, edit_->window());
  runner_(dialog);
}

void SegmentsMenu::onAbout() {
  QMessageBox* box = makeMessageBox(toQString(aboutText(state_.defaultFolder)), edit_->window());
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setWindowTitle(QStringLiteral("关于"));
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  runner_(*box);
  delete box;
}

void SegmentsMenu::showInfo(const QString& text) {
  QMessageBox* box = makeMessageBox(text, edit_->window());
  runner_(*box);
  delete box;
}

}  // namespace haoduan
