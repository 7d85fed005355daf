// 编辑框2: the multi-line box that holds the segment text.
//
// The text is mostly one huge paragraph (hundreds of thousands of segments
// separated by spaces). A text widget lays a paragraph out as a whole, so
// appending a city's segments to one giant paragraph costs time in
// proportion to everything already there, and a whole-province harvest
// would freeze the window for minutes. The box therefore keeps the text in
// pieces of at most kPieceChars characters, each its own text block; a block
// marked "joined" continues the previous one with nothing in between. Only
// a line break the user typed (or a newline in a text set from code) is a
// real break. wholeText() puts the pieces back together exactly.
//
// Window thread only.
#pragma once

#include <QPlainTextEdit>

namespace haoduan {

class SegmentEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kPieceChars = 16384;

  explicit SegmentEdit(QWidget* parent = nullptr);

  // The whole text; real line breaks as "\n".
  QString wholeText() const;
  // The text between two document positions, in the same form.
  QString textBetween(int from, int to) const;
  // Replaces the whole text (caret at the start).
  void setWholeText(const QString& text);
  // Puts the caret at the end, inserts text there and scrolls it into view.
  void appendAtEnd(const QString& text);
  // Replaces the whole text as one edit the user can undo (caret at the start).
  void replaceWholeText(const QString& text);
  // The last character of the whole text ('\n' for a real line break at
  // the end); a null QChar when the box is empty.
  QChar lastCharacter() const;

 signals:
  // Right click or the menu key: the menu belongs at globalPos.
  void menuRequested(const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  // Copy and drag carry the text the user sees: joined pieces with nothing
  // between them, so a cut and paste gives back exactly the same segments.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  // Where a menu opened from the keyboard goes: below the caret.
  QPoint menuPosAtCaret() const;
  // Inserts text at the cursor, in pieces, with real breaks at its newlines.
  void insertPieces(QTextCursor& cursor, const QString& text);
};

}  // namespace haoduan
