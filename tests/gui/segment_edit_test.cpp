// 编辑框2 keeps huge texts in joined pieces; what it gives back must be
// exactly the text that went in, and typing must act on what the user sees.
#include "gui/segment_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>

namespace haoduan {
namespace {

QString segments(int first, int count) {
  QString s;
  for (int i = 0; i < count; ++i) s += QString::number(1300000 + first + i) + u' ';
  return s;
}

TEST(SegmentEdit, AppendsAndWholeTextsComeBackExactly) {
  SegmentEdit edit;
  edit.resize(583, 304);
  edit.show();
  QString expected;
  // City-sized appends, one that does not end in a space, and one bigger
  // than a piece with no space at all.
  const QString appends[] = {segments(0, 3000), QStringLiteral("13"), segments(3000, 5000),
                             QString(SegmentEdit::kPieceChars * 2 + 5, u'7'), segments(9, 3)};
  for (const QString& a : appends) {
    edit.appendAtEnd(a);
    expected += a;
    ASSERT_EQ(edit.wholeText(), expected);
    EXPECT_TRUE(edit.textCursor().atEnd());
  }
  EXPECT_GT(edit.document()->blockCount(), 4);  // kept in pieces
  for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
    EXPECT_LE(b.length() - 1, SegmentEdit::kPieceChars);
  }

  const QString withBreaks = segments(0, 4000) + "\n1390571 \r\n\n" + segments(7, 2);
  edit.setWholeText(withBreaks);
  QString normalized = withBreaks;
  normalized.replace("\r\n", "\n");
  EXPECT_EQ(edit.wholeText(), normalized);
  edit.setWholeText(QString());
  EXPECT_EQ(edit.wholeText(), QString());
}

// Whatever line ends a paste brings, the box shows breaks where the text it
// gives back has them: a lone CR (old Mac files) or a paragraph separator
// must never show as a break while 生成 reads one long token.
TEST(SegmentEdit, PastedLineEndsOfAnyKindAreRealBreaks) {
  SegmentEdit edit;
  edit.resize(583, 304);
  edit.show();
  const QString para(QChar::ParagraphSeparator);
  const QString pastes[] = {"1390000\r1390001\r1390002", "1390000\r\n1390001\n1390002",
                            "1390000" + para + "1390001" + para + "1390002",
                            "1390000\r\r1390001\n\r1390002"};
  for (const QString& paste : pastes) {
    // A box of 2100 segments on one line, in joined pieces, caret at its end.
    edit.setWholeText(segments(0, 2100));
    QTextCursor end = edit.textCursor();
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    auto* data = new QMimeData;
    data->setText(paste);
    QApplication::clipboard()->setMimeData(data);
    edit.paste();
    // Before, the CR stayed in the text and the document split the block
    // itself: a new block that inherited the joined format, shown as a
    // break and read as none ("139000013900011390002").
    const QStringList tokens =
        edit.wholeText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ASSERT_EQ(tokens.size(), 2103) << paste.toStdString();
    EXPECT_EQ(tokens.mid(2100), (QStringList{"1390000", "1390001", "1390002"}))
        << paste.toStdString();
  }
}

TEST(SegmentEdit, CopyAndCutCarryTheVisibleTextAcrossPieces) {
  SegmentEdit edit;
  edit.show();
  const QString text = segments(0, 6000) + "\n" + segments(6000, 3);  // several pieces
  edit.setWholeText(text);
  ASSERT_GT(edit.document()->blockCount(), 3);

  edit.selectAll();
  edit.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), text);

  // A selection that starts and ends inside pieces.
  QTextCursor cursor(edit.document());
  cursor.setPosition(3);
  cursor.setPosition(edit.document()->begin().next().position() + 5, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
  edit.copy();
  const int charsBefore = edit.document()->begin().length() - 1;
  EXPECT_EQ(QApplication::clipboard()->text(), text.mid(3, charsBefore - 3 + 5));

  // Cut and paste back: the same segments, no line break slipped in between.
  edit.selectAll();
  edit.cut();
  EXPECT_EQ(edit.wholeText(), QString());
  edit.paste();
  EXPECT_EQ(edit.wholeText(), text);
}

TEST(SegmentEdit, TypingActsOnTheVisibleText) {
  SegmentEdit edit;
  edit.show();
  edit.setFocus();
  const QString text = segments(0, 3000);  // more than one piece
  edit.setWholeText(text);
  QTextBlock second = edit.document()->begin().next();
  ASSERT_TRUE(second.isValid());
  const int boundary = second.position();
  const int charsBefore = edit.document()->begin().length() - 1;

  // Enter inside a joined piece is a real line break.
  QTextCursor cursor(edit.document());
  cursor.setPosition(boundary + 8);
  edit.setTextCursor(cursor);
  QTest::keyClick(&edit, Qt::Key_Return);
  QString expected = text;
  expected.insert(charsBefore + 8, u'\n');
  EXPECT_EQ(edit.wholeText(), expected);

  // Backspace at the start of a joined piece removes the character before
  // it; Delete at the end of a piece removes the character after it.
  cursor.setPosition(boundary);
  edit.setTextCursor(cursor);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  expected.remove(charsBefore - 1, 1);
  EXPECT_EQ(edit.wholeText(), expected);

  edit.setWholeText(text);
  cursor = QTextCursor(edit.document());
  cursor.setPosition(boundary - 1);
  edit.setTextCursor(cursor);
  QTest::keyClick(&edit, Qt::Key_Delete);
  expected = text;
  expected.remove(charsBefore, 1);
  EXPECT_EQ(edit.wholeText(), expected);

  QTest::keyClicks(&edit, "42");
  EXPECT_TRUE(edit.wholeText().contains("42"));
}

}  // namespace
}  // namespace haoduan
