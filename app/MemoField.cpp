#include "MemoField.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Marks a paragraph that continues the line of the paragraph before it.
constexpr int continuesLine = QTextFormat::UserProperty;

bool continuesItsLine(const QTextBlock& block) { return block.blockFormat().boolProperty(continuesLine); }

QTextBlockFormat withMark(QTextBlockFormat format, bool continues)
{
    if (continues)
        format.setProperty(continuesLine, true);
    else
        format.clearProperty(continuesLine);
    return format;
}

// Ends the cursor's paragraph and starts the next one at the cursor, as a line break when
// `continues` is false.
void startParagraph(QTextCursor& cursor, bool continues)
{
    cursor.insertBlock(withMark(cursor.blockFormat(), continues), cursor.charFormat());
}

// A line's characters at the cursor, in paragraphs of at most blockLength characters. A split
// never falls between the two halves of a surrogate pair.
void insertLine(QTextCursor& cursor, QStringView line)
{
    while (!line.isEmpty()) {
        qsizetype room = MemoField::blockLength - (cursor.block().length() - 1);
        if (room <= 0) {
            startParagraph(cursor, true);
            room = MemoField::blockLength;
        }
        qsizetype count = std::min(room, line.size());
        if (count < line.size() && count > 0 && line[count - 1].isHighSurrogate())
            --count;
        if (count == 0)
            count = std::min<qsizetype>(2, line.size());
        cursor.insertText(line.first(count).toString());
        line = line.sliced(count);
    }
}

// The length of the longest start of `text` made of whole lines, each short enough for one
// paragraph; the whole text when every line is.
qsizetype shortLines(QStringView text)
{
    qsizetype length = 0;
    for (qsizetype at = 0;;) {
        const qsizetype lineBreak = text.indexOf(u'\n', at);
        const qsizetype end = lineBreak < 0 ? text.size() : lineBreak;
        if (end - at > MemoField::blockLength)
            return length;
        if (lineBreak < 0)
            return text.size();
        length = lineBreak + 1;
        at = lineBreak + 1;
    }
}

// Inserts a text whose lines are separated by LF at the cursor, replacing its selection, as one
// step to undo. Lines that fit a paragraph go in with one insertion, which is much quicker than
// one a line; the paragraph they start in is a line's first, so Qt's new paragraphs are too.
void insertText(QTextCursor& cursor, QStringView text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (;;) {
        const qsizetype lineBreak = text.indexOf(u'\n');
        insertLine(cursor, text.first(lineBreak < 0 ? text.size() : lineBreak));
        if (lineBreak < 0)
            break;
        startParagraph(cursor, false);
        text = text.sliced(lineBreak + 1);
        const qsizetype length = shortLines(text);
        if (length == text.size()) {
            cursor.insertText(text.toString());
            break;
        }
        if (length > 0) {
            cursor.insertText(text.first(length - 1).toString());
            text = text.sliced(length - 1);
        }
    }
    cursor.endEditBlock();
}

// Text from elsewhere with its line breaks as LF.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

}

MemoField::MemoField(QWidget* parent) : QPlainTextEdit(parent) { }

QString MemoField::text() const { return textBetween(0, document()->characterCount() - 1); }

void MemoField::setText(const QString& text)
{
    // Like setPlainText, the new text starts a new history: it is not a step to undo.
    const bool undo = document()->isUndoRedoEnabled();
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    appendText(withLineFeeds(text));
    document()->setUndoRedoEnabled(undo);
}

void MemoField::appendText(QStringView text)
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    insertText(end, text);
}

// A line break typed in a paragraph that continues a line must start a line, not continue one;
// Backspace and Delete at the join of two such paragraphs remove a character, not the join.
void MemoField::keyPressEvent(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        startParagraph(cursor, false);
        cursor.endEditBlock();
    } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier
        && !cursor.hasSelection() && cursor.atBlockStart() && continuesItsLine(cursor.block())) {
        cursor.beginEditBlock();
        while (cursor.atBlockStart() && continuesItsLine(cursor.block()))
            cursor.deletePreviousChar();
        cursor.deletePreviousChar();
        cursor.endEditBlock();
    } else if (event->matches(QKeySequence::Delete) && !cursor.hasSelection() && cursor.atBlockEnd()
        && continuesItsLine(cursor.block().next())) {
        cursor.beginEditBlock();
        while (cursor.atBlockEnd() && continuesItsLine(cursor.block().next()))
            cursor.deleteChar();
        cursor.deleteChar();
        cursor.endEditBlock();
    } else {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* MemoField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MemoField::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    insertText(cursor, withLineFeeds(source->text()));
    setTextCursor(cursor);
    ensureCursorVisible();
}

// The characters from `start` to `end`: a paragraph that continues a line follows the one before
// it directly, any other paragraph after a line break. A line break typed with Shift is one too.
QString MemoField::textBetween(int start, int end) const
{
    QString text;
    text.reserve(std::max(end - start, 0));
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && !continuesItsLine(block))
            text += u'\n';
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        if (to > from)
            text += QStringView(block.text()).sliced(from, to - from);
    }
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
