#include "MemoEditor.h"

#include "MemoField.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace app {

using namespace memo;

class MemoEditor::Landed {
public:
    Landed(MemoEditor& editor, Landing landing) : m_editor(editor) { m_editor.m_landing = landing; }
    ~Landed()
    {
        m_editor.settleCursor();
        m_editor.m_landing = Landing::text;
    }

private:
    MemoEditor& m_editor;
};

MemoEditor::MemoEditor(MemoField* field) : QPlainTextEdit(field)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the field's width, so nothing ever lies to the right of it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { settleCursor(); });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (m_movingJoins)
            return;
        forgetJoinStepsAbove(m_historySize);
        m_historySize = document()->availableUndoSteps();
    });
}

MemoField* MemoEditor::field() const { return static_cast<MemoField*>(parentWidget()); }

QTextLayout* MemoEditor::laidOut(const QTextBlock& block)
{
    document()->documentLayout()->blockBoundingRect(block);
    return block.layout();
}

int MemoEditor::settled(int position, Landing landing) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!atJoin(block, position))
        return position;
    const QString text = block.text();
    switch (landing) {
    case Landing::column:
        if (!text.isEmpty())
            return block.position()
                + const_cast<MemoEditor*>(this)->laidOut(block)->previousCursorPosition(
                    position - block.position());
        break;
    case Landing::lineEnd:
        if (!text.isEmpty() && text.back().isSpace())
            return position - 1;
        break;
    case Landing::text:
        break;
    }
    return block.next().position();
}

void MemoEditor::settleCursor()
{
    if (m_settling)
        return;
    QTextCursor cursor = textCursor();
    const int position = settled(cursor.position(), m_landing);
    const int anchor = cursor.hasSelection() ? settled(cursor.anchor(), Landing::text) : position;
    if (position == cursor.position() && anchor == cursor.anchor())
        return;
    m_settling = true;
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_settling = false;
}

void MemoEditor::moveCaret(int position, bool keepAnchor)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(position, keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

// The keys that step through the text read it across joins; a line break typed in a paragraph
// that continues a line starts a line; Backspace at a join removes a character, not the join.
void MemoEditor::keyPressEvent(QKeyEvent* event)
{
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const auto step = [&](bool forward, QTextLayout::CursorMode mode) {
        return stepFrom(document(), position, forward, mode);
    };
    struct Move {
        QKeySequence::StandardKey key;
        bool forward;
        QTextLayout::CursorMode mode;
        bool select;
    };
    static const Move moves[] = {
        { QKeySequence::MoveToNextChar, true, QTextLayout::SkipCharacters, false },
        { QKeySequence::MoveToPreviousChar, false, QTextLayout::SkipCharacters, false },
        { QKeySequence::SelectNextChar, true, QTextLayout::SkipCharacters, true },
        { QKeySequence::SelectPreviousChar, false, QTextLayout::SkipCharacters, true },
        { QKeySequence::MoveToNextWord, true, QTextLayout::SkipWords, false },
        { QKeySequence::MoveToPreviousWord, false, QTextLayout::SkipWords, false },
        { QKeySequence::SelectNextWord, true, QTextLayout::SkipWords, true },
        { QKeySequence::SelectPreviousWord, false, QTextLayout::SkipWords, true },
    };
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        undoStep(event->matches(QKeySequence::Redo));
        return;
    }
    for (const Move& move : moves) {
        if (!event->matches(move.key))
            continue;
        // An arrow without Shift ends a selection at its side, as Qt's does.
        if (!move.select && move.mode == QTextLayout::SkipCharacters && cursor.hasSelection())
            moveCaret(move.forward ? cursor.selectionEnd() : cursor.selectionStart(), false);
        else
            moveCaret(step(move.forward, move.mode), move.select);
        ensureCursorVisible();
        return;
    }
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!cursor.hasSelection())
            cursor.setPosition(step(event->matches(QKeySequence::DeleteEndOfWord), QTextLayout::SkipWords),
                QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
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
    } else {
        const bool column = event->matches(QKeySequence::MoveToNextLine)
            || event->matches(QKeySequence::MoveToPreviousLine)
            || event->matches(QKeySequence::SelectNextLine)
            || event->matches(QKeySequence::SelectPreviousLine)
            || event->matches(QKeySequence::MoveToNextPage)
            || event->matches(QKeySequence::MoveToPreviousPage)
            || event->matches(QKeySequence::SelectNextPage)
            || event->matches(QKeySequence::SelectPreviousPage);
        const bool lineEnd
            = event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::SelectEndOfLine);
        const Landed landed(*this, column ? Landing::column : lineEnd ? Landing::lineEnd : Landing::text);
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MemoEditor::mousePressEvent(QMouseEvent* event)
{
    const Landed landed(*this, Landing::column);
    QPlainTextEdit::mousePressEvent(event);
}

void MemoEditor::mouseMoveEvent(QMouseEvent* event)
{
    const Landed landed(*this, Landing::column);
    QPlainTextEdit::mouseMoveEvent(event);
}

void MemoEditor::mouseReleaseEvent(QMouseEvent* event)
{
    const Landed landed(*this, Landing::column);
    QPlainTextEdit::mouseReleaseEvent(event);
}

// Qt selects the word under a double-click within its paragraph; a word that a join divides is
// selected whole.
void MemoEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    {
        const Landed landed(*this, Landing::text);
        QPlainTextEdit::mouseDoubleClickEvent(event);
    }
    const QTextCursor cursor = textCursor();
    const auto atAJoin = [this](int position) {
        const QTextBlock block = document()->findBlock(position);
        return atJoin(block, position) || (position == block.position() && continuesItsLine(block));
    };
    if (!cursor.hasSelection() || (!atAJoin(cursor.selectionStart()) && !atAJoin(cursor.selectionEnd())))
        return;
    if (const auto word = wordAt(document(), cursor.selectionStart())) {
        QTextCursor whole = cursor;
        whole.setPosition(word->first);
        whole.setPosition(word->second, QTextCursor::KeepAnchor);
        setTextCursor(whole);
    }
}

// Each paint first sets right the joins it is about to show; the rest wait until they are shown,
// so that no key pays for a line of millions of characters.
void MemoEditor::paintEvent(QPaintEvent* event)
{
    for (int pass = 0; pass < 64 && keepJoinsAtWrapPoints(); ++pass) { }
    QPlainTextEdit::paintEvent(event);
}

bool MemoEditor::keepJoinsAtWrapPoints()
{
    const qreal bottom = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    for (qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
         block.isValid() && top <= bottom; block = block.next()) {
        if (moveJoinAfter(block))
            return true;
        top += blockBoundingRect(block).height();
    }
    return false;
}

// A paragraph that the next one continues must end where the field would wrap the line: its last
// row must be so full that the next paragraph's first word does not fit on it. Otherwise the
// last row goes into the next paragraph, which then starts at a row of its own. A paragraph that
// typing made much longer than paragraphLength is divided at one of its rows.
bool MemoEditor::moveJoinAfter(const QTextBlock& block)
{
    // An edit now would take away what can be redone; the join waits for the next edit instead.
    if (!block.isValid() || document()->isRedoAvailable())
        return false;
    // Before the field has its width, a paragraph is laid out as one row as wide as it needs.
    const QTextLayout* rows = laidOut(block);
    if (rows->lineCount() == 0 || rows->lineAt(0).width() > QWIDGETSIZE_MAX)
        return false;
    if (block.length() - 1 > 2 * paragraphLength) {
        for (int row = 1; row < rows->lineCount(); ++row) {
            if (rows->lineAt(row).textStart() >= paragraphLength) {
                const int at = block.position() + rows->lineAt(row).textStart();
                editAside([&](QTextCursor& cursor) {
                    cursor.setPosition(at);
                    startParagraph(cursor, true);
                });
                return true;
            }
        }
    }
    const QTextBlock next = block.next();
    if (!continuesItsLine(next))
        return false;
    const QTextLine last = rows->lineAt(rows->lineCount() - 1);
    const QString row = block.text().sliced(last.textStart());
    if (next.length() > 1) {
        QTextLayout probe(row + next.text().left(row.size() + 64), document()->defaultFont());
        probe.setTextOption(document()->defaultTextOption());
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLineWidth(last.width());
        probe.endLayout();
        if (line.textLength() == row.size())
            return false;
    }
    const int rowStart = block.position() + last.textStart();
    const int end = block.position() + block.length() - 1;
    editAside([&](QTextCursor& cursor) {
        if (last.textStart() > 0 && next.length() > 1) {
            cursor.setPosition(rowStart);
            startParagraph(cursor, true);
            cursor.movePosition(QTextCursor::EndOfBlock);
        } else {
            cursor.setPosition(end);
        }
        cursor.deleteChar();
    });
    return true;
}

void MemoEditor::settleJoinsAt(int offset)
{
    for (int pass = 0; pass < 64; ++pass) {
        const QTextBlock block = document()->findBlock(positionOf(offset));
        if (!moveJoinAfter(block.previous()) && !moveJoinAfter(block))
            return;
    }
}

// An edit that moves only a join changes no text, and is no step of the user's to undo. Where
// there is a history it is a step of its own, which undo and redo pass over: Qt's history cannot
// hold an edit that is no step, nor add one to a step of single keys.
void MemoEditor::editAside(const std::function<void(QTextCursor&)>& edit)
{
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    m_movingJoins = true;
    if (doc->isUndoRedoEnabled() && !doc->isUndoAvailable() && !doc->isRedoAvailable()) {
        doc->setUndoRedoEnabled(false);
        edit(cursor);
        doc->setUndoRedoEnabled(true);
        m_joinSteps.clear();
    } else {
        forgetJoinStepsAbove(doc->availableUndoSteps());
        const int before = doc->availableUndoSteps();
        cursor.beginEditBlock();
        edit(cursor);
        cursor.endEditBlock();
        if (doc->availableUndoSteps() > before)
            m_joinSteps.append({ before, doc->availableUndoSteps() });
    }
    m_historySize = doc->availableUndoSteps();
    m_movingJoins = false;
}

// A new step of the user's takes the place of every step that could have been redone.
void MemoEditor::forgetJoinStepsAbove(int size)
{
    m_joinSteps.removeIf([size](const QPair<int, int>& step) { return step.second > size; });
}

void MemoEditor::undoStep(bool redo)
{
    QTextDocument* doc = document();
    const auto joinStepAt = [this](int size, bool ending) {
        return std::any_of(m_joinSteps.begin(), m_joinSteps.end(),
            [&](const QPair<int, int>& step) { return (ending ? step.second : step.first) == size; });
    };
    if (redo) {
        doc->redo();
        while (doc->isRedoAvailable() && joinStepAt(doc->availableUndoSteps(), false))
            doc->redo();
    } else {
        while (doc->isUndoAvailable() && joinStepAt(doc->availableUndoSteps(), true))
            doc->undo();
        doc->undo();
    }
    m_historySize = doc->availableUndoSteps();
    ensureCursorVisible();
}

// The menu's Undo and Redo pass over the steps that only moved joins, as the keys do.
void MemoEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (undo || action->objectName() == QLatin1String("edit-redo")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, undo] { undoStep(!undo); });
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}

QMimeData* MemoEditor::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MemoEditor::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    insertAt(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

}
