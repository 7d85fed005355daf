#include "gui/qt_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>
#include <atomic>
#include <memory>

#include "app/segment_menu.h"
#include "gui/main_window.h"
#include "gui/window_dispatcher.h"
#include "text/encoding.h"

namespace haoduan {

QString toQString(const Text& text) {
  const std::string utf8 = gbkToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text toText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

int messageBoxMinimumWidth() {
  // Title bars draw in a font of the window manager's; the application's
  // font, with room for an icon and three buttons, is a fair measure of it.
  const QFontMetrics metrics(QApplication::font());
  return std::max(240, metrics.horizontalAdvance(QString::fromUtf8(menu_text::kInfoCaption)) + 180);
}

QString keepNumbersWithTheirWords(const QString& text) {
  // Chinese text breaks between any two characters, and at spaces: a space
  // between a number and a Chinese word becomes a no-break space, so "10 月"
  // or "1 个页面" never ends one line and starts the next.
  auto isCjk = [](QChar c) { return c.unicode() >= 0x2E80; };
  QString out = text;
  for (qsizetype i = 1; i + 1 < out.size(); ++i) {
    if (out[i] != u' ') continue;
    const QChar before = out[i - 1], after = out[i + 1];
    if ((before.isDigit() && isCjk(after)) || (isCjk(before) && after.isDigit())) {
      out[i] = QChar::Nbsp;
    }
  }
  return out;
}

QMessageBox* makeMessageBox(const QString& text, QWidget* parent) {
  const Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(menu_text::kInfoCaption),
                              keepNumbersWithTheirWords(text), QMessageBox::Ok, parent, flags);
  box->setObjectName(QStringLiteral("messageBox"));
  // The box sizes itself to its text when shown; a row as wide as the
  // minimum keeps a short text from leaving the caption no room.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(
        new QSpacerItem(messageBoxMinimumWidth(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
        grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

template <typename R, typename F>
R QtControls::onWindow(R fallback, F f) {
  R result = fallback;
  WindowDispatcher::instance().run([&] {
    if (window_ != nullptr) result = f(*window_);
  });
  return result;
}

template <typename F>
void QtControls::onWindow(F f) {
  WindowDispatcher::instance().run([&] {
    if (window_ != nullptr) f(*window_);
  });
}

Text QtControls::editText(EditBox box) {
  return onWindow(Text(), [box](MainWindow& w) { return toText(w.editText(box)); });
}

void QtControls::setEditText(EditBox box, const Text& text) {
  onWindow([&](MainWindow& w) { w.setEditText(box, toQString(text)); });
}

std::string QtControls::editTextUtf8(EditBox box) {
  return onWindow(std::string(),
                  [box](MainWindow& w) { return w.editText(box).toUtf8().toStdString(); });
}

void QtControls::setEditTextUtf8(EditBox box, const std::string& utf8) {
  onWindow([&](MainWindow& w) { w.setEditText(box, QString::fromStdString(utf8)); });
}

void QtControls::appendSegments(const Text& text) {
  onWindow([&](MainWindow& w) { w.appendSegments(toQString(text)); });
}

void QtControls::comboClear(ComboBox box) {
  onWindow([box](MainWindow& w) { w.combo(box)->clear(); });
}

int QtControls::comboInsert(ComboBox box, int index, const Text& text) {
  return onWindow(-1, [&](MainWindow& w) {
    QComboBox* combo = w.combo(box);
    if (!comboInsertAllowed(combo->count(), index)) return -1;
    const int selected = combo->currentIndex();
    combo->insertItem(index, toQString(text));
    // Inserting into an empty list must not select the new item.
    if (selected < 0) combo->setCurrentIndex(-1);
    return index;
  });
}

int QtControls::comboCount(ComboBox box) {
  return onWindow(0, [box](MainWindow& w) { return w.combo(box)->count(); });
}

Text QtControls::comboItemText(ComboBox box, int index) {
  return onWindow(Text(), [&](MainWindow& w) {
    QComboBox* combo = w.combo(box);
    return index >= 0 && index < combo->count() ? toText(combo->itemText(index)) : Text();
  });
}

int QtControls::comboSelection(ComboBox box) {
  return onWindow(-1, [box](MainWindow& w) { return w.combo(box)->currentIndex(); });
}

void QtControls::setComboSelection(ComboBox box, int index) {
  onWindow([&](MainWindow& w) {
    QComboBox* combo = w.combo(box);
    // Raises no activated: that is the user's signal.
    combo->setCurrentIndex(comboSelectionIndex(combo->count(), index));
  });
}

int QtControls::progressMaximum(ProgressBar bar) {
  return onWindow(0, [bar](MainWindow& w) { return w.progressMaximum(bar); });
}

void QtControls::setProgressMaximum(ProgressBar bar, int value) {
  onWindow([&](MainWindow& w) { w.setProgressMaximum(bar, value); });
}

int QtControls::progressPosition(ProgressBar bar) {
  return onWindow(0, [bar](MainWindow& w) { return w.progressPosition(bar); });
}

void QtControls::setProgressPosition(ProgressBar bar, int value) {
  onWindow([&](MainWindow& w) { w.setProgressPosition(bar, value); });
}

void QtControls::showMessage(const Text& text) {
  showBox(text, false);
}

bool QtControls::askYesNo(const Text& question) {
  return showBox(question, true) == QMessageBox::Yes;
}

int QtControls::showBox(const Text& text, bool question) {
  const auto make = [&] {
    QMessageBox* box = makeMessageBox(toQString(text), window_);
    if (question) {
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
      box->button(QMessageBox::No)->setText(QStringLiteral("否"));
      box->setDefaultButton(QMessageBox::No);
      box->setEscapeButton(QMessageBox::No);
    }
    box->setWindowModality(Qt::WindowModal);
    return box;
  };
  WindowDispatcher& dispatcher = WindowDispatcher::instance();
  if (WindowDispatcher::onWindowThread()) {
    // Not used by the jobs; waiting here for a box on our own thread would
    // never end, so the box runs its own event loop instead.
    QMessageBox* box = make();
    const int answer = box->exec();
    delete box;
    return answer;
  }
  // One box at a time, in the order the jobs asked: a box never lands on
  // top of another, so the 确定 the user presses is always the one of the
  // message on screen.
  const MessageTurns::Turn turn = turns_->wait();
  if (!turn) return QMessageBox::No;  // the window is closing
  // Owned by the window and modal to it: a click into the window cannot
  // bring the window over the box, and no key meant for the box (Return)
  // can reach 编辑框2 and split the segment selected there. Only this job
  // waits; the others go on until they have something to say.
  struct Answer {
    WindowDispatcher::Latch latch;
    std::atomic<int> button{QMessageBox::No};
  };
  auto answer = std::make_shared<Answer>();
  const bool shown = dispatcher.run([&] {
    QMessageBox* box = make();
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, answer](QAbstractButton* b) {
      answer->button = box->standardButton(b);
    });
    QObject::connect(box, &QDialog::finished, box, [box, answer] {
      WindowDispatcher::instance().openLatch(answer->latch);
      box->deleteLater();
    });
    QObject::connect(box, &QObject::destroyed,
                     [answer] { WindowDispatcher::instance().openLatch(answer->latch); });
    box->show();
    box->raise();
    box->activateWindow();
    QAbstractButton* first = box->defaultButton();
    if (first == nullptr) first = box->button(QMessageBox::Ok);
    if (first != nullptr) first->setFocus(Qt::ActiveWindowFocusReason);
  });
  if (!shown) return QMessageBox::No;
  dispatcher.waitLatch(answer->latch);
  return answer->button;
}

}  // namespace haoduan
