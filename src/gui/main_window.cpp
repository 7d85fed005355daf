#include "gui/main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <climits>
#include <system_error>
#include <thread>

#include "app/default_folder.h"
#include "app/form_table.h"
#include "app/region_lists.h"
#include "app/running_harvests.h"
#include "app/segment_box.h"
#include "app/window_program.h"
#include "gui/qt_controls.h"
#include "gui/segment_edit.h"

namespace haoduan {
namespace {

// List items one pixel taller than the font's default item, so the Chinese
// names do not touch each other in the opened list.
class ListItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 1);
  }
};

// A selection is shown only in the box that has the focus.
void hideSelectionWithoutFocus(QWidget* box) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Inactive, QPalette::Base));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Inactive, QPalette::Text));
  box->setPalette(palette);
}

QComboBox* makeCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(false);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(8);
  combo->setItemDelegate(new ListItemDelegate(combo));
  // An opened list about 160 pixels tall that scrolls, rather than one that
  // covers the screen with every province.
  combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  // A scroll bar whenever the list holds more than it shows, so the user
  // sees there are more provinces below the eighth.
  combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return combo;
}

// A push button that Return presses when it has the focus, as Space does:
// a keyboard user tabs to 生成 and presses Return.
class FormButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (kReturnPressesFocusedButton && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

QPushButton* makeButton(QWidget* parent, const QString& text) {
  auto* button = new FormButton(text, parent);
  button->setAutoDefault(false);
  return button;
}

QProgressBar* makeBar(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setOrientation(Qt::Horizontal);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  // Drawn in blocks, with a thin sunken frame, rather than one smooth bar.
  bar->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid palette(mid); border-right-color: palette(light);"
      " border-bottom-color: palette(light); background: palette(window); }"
      "QProgressBar::chunk { background-color: palette(highlight); width: 8px; margin: 1px; }"));
  return bar;
}

}  // namespace

QFont listFont() {
  QFont font;
  // 微软雅黑 where it is installed; otherwise a CJK sans face, so Chinese
  // never shows as boxes.
  font.setFamilies({QString::fromUtf8(kListFontFace), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback")});
  font.setPixelSize(kListFontPixels);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

MainWindow::MainWindow(SharedState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      state_(state),
      bridge_(std::make_shared<QtControls>(this, &state.messageTurns)),
      chooser_([this](QWidget* parent) {
        return chooseFolderWithDialog(parent, chooserStartFolder());
      }) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setFixedSize(kClientWidth, kClientHeight);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // Bottom of the stack first: each control is created above the ones before.
  for (const FormControl& f : kFormControls) {
    QWidget* w = makeControl(f);
    w->setObjectName(QString::fromLatin1(f.name));
    w->setGeometry(f.rect.left, f.rect.top, f.rect.width, f.rect.height);
    w->setFocusPolicy(isTabStop(f.id) ? Qt::StrongFocus : Qt::NoFocus);
    if (f.listFont) w->setFont(listFont());
    widgets_[controlIndex(f.id)] = w;
  }
  // Tab follows the layout's reading order, not the stacking order.
  for (std::size_t i = 1; i < kTabOrder.size(); ++i) {
    QWidget::setTabOrder(widgets_[controlIndex(kTabOrder[i - 1])],
                         widgets_[controlIndex(kTabOrder[i])]);
  }
  segmentsMenu_ = new SegmentsMenu(segmentsEdit_, state_, jobs_);
  segmentsMenu_->setJobControls(bridge_);
  connect(segmentsEdit_, &SegmentEdit::menuRequested, segmentsMenu_, &SegmentsMenu::popup);

  // activated is raised only by the user (also for the item already
  // selected), never by code. The rebuild is queued so it runs after the
  // list has closed.
  connect(provinceCombo_, &QComboBox::activated, this, [this] {
    QMetaObject::invokeMethod(this, &MainWindow::onProvinceActivated, Qt::QueuedConnection);
  });
  connect(fetchButton_, &QPushButton::clicked, this, &MainWindow::onFetchClicked);
  connect(generateButton_, &QPushButton::clicked, this, &MainWindow::onGenerateClicked);
  connect(chooseButton_, &QPushButton::clicked, this, &MainWindow::onChooseFolderClicked);

  // While harvests run the title says which page is being waited for and
  // for how long: a slow site shows as work, not as a hang.
  activityTimer_ = new QTimer(this);
  activityTimer_->setInterval(500);
  connect(activityTimer_, &QTimer::timeout, this, &MainWindow::showActivity);
  activityTimer_->start();

  // The window and its controls exist: fill the lists before it is shown.
  onMainWindowCreated(controls());
}

QWidget* MainWindow::makeControl(const FormControl& f) {
  const QString text = QString::fromUtf8(f.text);
  switch (f.id) {
    case Control::provinceCombo:
      return provinceCombo_ = makeCombo(this);
    case Control::cityCombo:
      return cityCombo_ = makeCombo(this);
    case Control::fetchButton:
      return fetchButton_ = makeButton(this, text);
    case Control::generateButton:
      return generateButton_ = makeButton(this, text);
    case Control::chooseButton:
      return chooseButton_ = makeButton(this, text);
    case Control::pathLabel:
      pathLabel_ = new QLabel(text, this);
      pathLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return pathLabel_;
    case Control::pathEdit:
      pathEdit_ = new QLineEdit(text, this);
      pathEdit_->setReadOnly(true);
      pathEdit_->setToolTip(QString::fromUtf8(kPathEditTip));
      pathEdit_->setMaxLength(INT_MAX);  // a folder path is never cut short
      hideSelectionWithoutFocus(pathEdit_);
      return pathEdit_;
    case Control::segmentsEdit:
      segmentsEdit_ = new SegmentEdit(this);
      segmentsEdit_->setTabChangesFocus(true);
      hideSelectionWithoutFocus(segmentsEdit_);
      return segmentsEdit_;
    case Control::outerProgress:
      return outerProgress_ = makeBar(this);
    case Control::innerProgress:
      return innerProgress_ = makeBar(this);
  }
  return nullptr;
}

MainWindow::~MainWindow() {
  // Jobs may still hold the bridge; from now on it answers without a window.
  bridge_->detach();
}

Controls& MainWindow::controls() {
  return *bridge_;
}

QPoint MainWindow::centredTopLeft(const QRect& screen, const QSize& frame) {
  return QPoint(screen.x() + (screen.width() - frame.width()) / 2,
                screen.y() + (screen.height() - frame.height()) / 2);
}

void MainWindow::centreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  centredFrame_ = frameGeometry().size();
  move(centredTopLeft(screen->geometry(), centredFrame_));
}

void MainWindow::showCentred() {
  centreOnScreen();
  show();
  if (frameWatch_ == nullptr) {
    // Window managers answer at their own pace; most within a few
    // milliseconds. Without a frame after a while there is none to wait for.
    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(20);
    connect(frameWatch_, &QTimer::timeout, this, &MainWindow::centreOnceFramed);
    QTimer::singleShot(3000, frameWatch_, &QTimer::stop);
  }
  frameWatch_->start();
  centreOnceFramed();
}

void MainWindow::centreOnceFramed() {
  if (frameWatch_ == nullptr || !frameWatch_->isActive()) return;
  const QSize frame = frameGeometry().size();
  if (frame != centredFrame_) centreOnScreen();
  // The frame is there and the window centred on it: done. Moves after this
  // are the user's.
  if (frame != size()) frameWatch_->stop();
}

bool MainWindow::event(QEvent* event) {
  // The frame usually becomes known with the move or activation that
  // follows the window manager's reparenting; the timer covers the rest.
  switch (event->type()) {
    case QEvent::WindowActivate:
      // A click into the window while a job's message is up may make the
      // window manager activate the window: the message takes the keyboard
      // back, so the next Return is the message's, not lost.
      if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
        QTimer::singleShot(0, modal, [modal] {
          modal->raise();
          modal->activateWindow();
        });
      }
      centreOnceFramed();
      break;
    case QEvent::Move:
    case QEvent::Show:
      centreOnceFramed();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void MainWindow::setSiteRoot(const Text& root) {
  jobs_.setSiteRoot(root);
}

void MainWindow::setFolderChooser(FolderChooser chooser) {
  chooser_ = std::move(chooser);
}

void MainWindow::setDialogRunner(DialogRunner runner) {
  segmentsMenu_->setDialogRunner(std::move(runner));
}

void MainWindow::setDataFileChooser(FileChooser chooser) {
  segmentsMenu_->setFileChooser(std::move(chooser));
}

void MainWindow::rememberChoicesIn(std::unique_ptr<ChoiceStore> store) {
  choices_ = std::move(store);
  if (!choices_) return;
  restoreChoices(controls(), *choices_, [](const std::string& folder) {
    return QDir(QString::fromStdString(folder)).exists();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (choices_) saveChoices(controls(), *choices_);
  windowClosing(state_);
  event->accept();
  emit closed();
}

void MainWindow::onProvinceActivated() {
  onProvinceSelected(controls());
}

void MainWindow::onFetchClicked() {
  jobs_.startHarvest(bridge_);
}

void MainWindow::showActivity() {
  const QString title = toQString(windowTitleWith(state_.harvests.activityText()));
  if (title != windowTitle()) setWindowTitle(title);
}

void MainWindow::onGenerateClicked() {
  jobs_.startGeneration(bridge_);
}

QString MainWindow::chooserStartFolder() const {
  const QByteArray program = QCoreApplication::applicationDirPath().toUtf8();
  return QString::fromStdString(haoduan::chooserStartFolder(
      toText(pathEdit_->text()), state_.defaultFolder, program.toStdString(),
      [](const std::string& folder) { return QDir(QString::fromStdString(folder)).exists(); }));
}

void MainWindow::onChooseFolderClicked() {
  const QString folder = chooser_ ? chooser_(this) : QString();
  if (folder.isEmpty()) return;
  pathEdit_->setText(QString::fromStdString(chosenFolderBoxText(folder.toStdString())));
}

QString MainWindow::editText(EditBox box) const {
  if (box == EditBox::path) return pathEdit_->text();
  // A line break reads back as CR LF, as the desktop's edit boxes give it,
  // so a member holding a typed break reaches the CR LF file as CR LF.
  QString text = segmentsEdit_->wholeText();
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text;
}

void MainWindow::setEditText(EditBox box, const QString& text) {
  if (box == EditBox::path) {
    pathEdit_->setText(text);
  } else {
    segmentsEdit_->setWholeText(text);
  }
}

void MainWindow::appendSegments(const QString& text) {
  // One step on the window thread: a generation reads the box before or
  // after it, never a city half appended.
  const bool space = appendNeedsSpace(segmentsEdit_->lastCharacter().unicode());
  segmentsEdit_->appendAtEnd(space ? QLatin1Char(' ') + text : text);
}

QComboBox* MainWindow::combo(ComboBox box) const {
  return box == ComboBox::province ? provinceCombo_ : cityCombo_;
}

QProgressBar* MainWindow::bar(ProgressBar which) const {
  return which == ProgressBar::outer ? outerProgress_ : innerProgress_;
}

int MainWindow::progressMaximum(ProgressBar which) const {
  return progress_.maximum(which);
}

void MainWindow::setProgressMaximum(ProgressBar which, int value) {
  progress_.setMaximum(which, value);
  showBar(which);
}

int MainWindow::progressPosition(ProgressBar which) const {
  return progress_.position(which);
}

void MainWindow::setProgressPosition(ProgressBar which, int value) {
  progress_.setPosition(which, value);
  showBar(which);
}

void MainWindow::showBar(ProgressBar which) {
  const ProgressModel::Drawn d = progress_.drawn(which);
  QProgressBar* b = bar(which);
  b->setRange(0, d.top);
  b->setValue(d.filled);
}

}  // namespace haoduan
