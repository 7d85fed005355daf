#include "gui/segment_edit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace haoduan {
namespace {

// Block property: the block continues the previous one without a line break.
constexpr int kJoinedProperty = QTextFormat::UserProperty + 1;

bool isJoined(const QTextBlock& block) {
  return block.blockFormat().boolProperty(kJoinedProperty);
}

QTextBlockFormat joinedFormat() {
  QTextBlockFormat format;
  format.setProperty(kJoinedProperty, true);
  return format;
}

// Where to end the next piece of line (starting at from): after the last
// space within kPieceChars, so no segment is split across pieces on screen.
qsizetype pieceEnd(const QString& line, qsizetype from, qsizetype limit) {
  if (line.size() - from <= limit) return line.size();
  const qsizetype space = line.lastIndexOf(u' ', from + limit - 1);
  return space >= from ? space + 1 : from + limit;
}

}  // namespace

SegmentEdit::SegmentEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QString SegmentEdit::wholeText() const {
  const QTextBlock last = document()->lastBlock();
  return textBetween(0, last.position() + last.length() - 1);
}

QString SegmentEdit::textBetween(int from, int to) const {
  QString out;
  if (to <= from) return out;
  out.reserve(to - from);
  for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to;
       b = b.next()) {
    const int start = std::max(from, b.position());
    const int end = std::min(to, b.position() + b.length() - 1);
    // The boundary before a block is a character only when the block is not
    // joined to the one before it.
    if (b.position() > from && !isJoined(b)) out += u'\n';
    if (end > start) out += b.text().mid(start - b.position(), end - start);
  }
  // A line separator (Shift+Enter) is a line break too.
  out.replace(QChar::LineSeparator, u'\n');
  return out;
}

void SegmentEdit::setWholeText(const QString& text) {
  clear();
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  insertPieces(cursor, text);
  cursor.endEditBlock();
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
}

void SegmentEdit::appendAtEnd(const QString& text) {
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  insertPieces(cursor, text);
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

void SegmentEdit::replaceWholeText(const QString& text) {
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  // The block left over keeps its format: start it as a plain one.
  cursor.setBlockFormat(QTextBlockFormat());
  insertPieces(cursor, text);
  cursor.endEditBlock();
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
}

QChar SegmentEdit::lastCharacter() const {
  for (QTextBlock b = document()->lastBlock(); b.isValid(); b = b.previous()) {
    const QString text = b.text();
    if (!text.isEmpty()) return text.back() == QChar::LineSeparator ? QChar(u'\n') : text.back();
    // An empty block after a real break ends the text with that break.
    if (b.previous().isValid() && !isJoined(b)) return QChar(u'\n');
  }
  return QChar();
}

QPoint SegmentEdit::menuPosAtCaret() const {
  return viewport()->mapToGlobal(cursorRect().bottomLeft());
}

void SegmentEdit::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard the menu opens at the caret, where the user is looking.
  const QPoint at =
      event->reason() == QContextMenuEvent::Keyboard ? menuPosAtCaret() : event->globalPos();
  emit menuRequested(at);
  event->accept();
}

void SegmentEdit::insertPieces(QTextCursor& cursor, const QString& text) {
  // Every line end a paste may bring (CR LF, a lone CR as old Mac files
  // have, the paragraph separator) becomes a real break here: left in the
  // text, the document would split the block itself and the new block would
  // inherit the joined format, showing a break that wholeText() leaves out.
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(u'\r', u'\n');
  normalized.replace(QChar::ParagraphSeparator, u'\n');
  const QStringList lines = normalized.split(u'\n');
  for (qsizetype li = 0; li < lines.size(); ++li) {
    const QString& line = lines[li];
    if (li > 0) cursor.insertBlock(QTextBlockFormat());  // a real break
    qsizetype from = 0;
    while (from < line.size()) {
      // Fill the current block up to kPieceChars; when little room is left,
      // go on in a fresh joined block. (A block just split off may already
      // hold the text that followed the cursor: never split it again.)
      const qsizetype used = cursor.block().length() - 1;
      qsizetype room = kPieceChars - used;
      if (room < kPieceChars / 4 && !cursor.atBlockStart()) {
        cursor.insertBlock(joinedFormat());
        continue;
      }
      room = std::max<qsizetype>(room, kPieceChars / 4);
      const qsizetype end = pieceEnd(line, from, room);
      cursor.insertText(line.mid(from, end - from));
      from = end;
    }
  }
}

void SegmentEdit::keyPressEvent(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  const int key = event->key();
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    // The keyboard's menu key (or Shift+F10) opens the menu at the caret.
    emit menuRequested(menuPosAtCaret());
    return;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isReadOnly()) {
    // A typed line break is real, whatever the block it splits.
    cursor.insertBlock(QTextBlockFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  if (!cursor.hasSelection() && !isReadOnly() && event->modifiers() == Qt::NoModifier) {
    // The boundary between two joined pieces is no character: step over it so
    // Backspace and Delete remove the character the user sees.
    if (key == Qt::Key_Backspace && cursor.atBlockStart() && isJoined(cursor.block())) {
      cursor.beginEditBlock();
      cursor.deletePreviousChar();
      if (!cursor.atStart()) cursor.deletePreviousChar();
      cursor.endEditBlock();
      setTextCursor(cursor);
      return;
    }
    if (key == Qt::Key_Delete && cursor.atBlockEnd() && cursor.block().next().isValid() &&
        isJoined(cursor.block().next())) {
      cursor.beginEditBlock();
      cursor.deleteChar();
      if (!cursor.atEnd()) cursor.deleteChar();
      cursor.endEditBlock();
      setTextCursor(cursor);
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

QMimeData* SegmentEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void SegmentEdit::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText() || isReadOnly()) return;
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.removeSelectedText();
  insertPieces(cursor, source->text());
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace haoduan
