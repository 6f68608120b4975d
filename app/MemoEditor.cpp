#include "MemoEditor.h"

#include "MemoAccessible.h"
#include "MemoField.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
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

// Scrolls at the end of what the user did as Qt's editor would over the text, from the row that
// was at the top before; Qt's own scrolling, inside, counts the field's paragraphs.
class MemoEditor::ShownCaret {
public:
    explicit ShownCaret(MemoEditor& editor, bool shows = true)
        : m_editor(editor)
        , m_shows(shows)
        , m_revision(editor.document()->revision())
    {
        if (m_editor.m_showing++ == 0)
            m_editor.keepShownTop();
    }
    ~ShownCaret()
    {
        if (--m_editor.m_showing == 0) {
            // Where Qt's editor does not scroll, the field's own scrolling is undone, but for
            // where Qt's editor counts its top row again after an edit.
            m_editor.m_showsCaret = m_shows;
            m_editor.showFromShownLine();
            m_editor.m_showAgain = true;
            // The shown joins that an edit left away from where the field wraps move before the
            // next key, which may come in the same turn of the event loop: until they do, a row
            // of their own counts in the scroll range.
            if (m_editor.document()->revision() != m_revision)
                m_editor.settleShownJoins();
        }
    }

private:
    MemoEditor& m_editor;
    bool m_shows;
    int m_revision;
};

MemoEditor::MemoEditor(MemoField* field) : QPlainTextEdit(field), m_offsets(document())
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the field's width, so nothing ever lies to the right of it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Qt's editor forgets where a page key left the caret when the caret moves, not when
        // only the selection's other end does, as with Select All.
        if (!m_movingByPage && !m_movingJoins)
            m_pageYKept = false;
        keepColumnIfMovedByRows();
        settleCursor();
        if (!m_settling)
            notifyCaretMoved(this);
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        keepColumnIfMovedByRows();
        notifyCaretMoved(this);
    });
    connect(document(), &QTextDocument::contentsChange, this, &MemoEditor::documentChanged);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(0);
    connect(&m_settleTimer, &QTimer::timeout, this, &MemoEditor::settleJoins);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int row) {
        // Scrolled by the user, or by Qt's editor outside a key: Qt's editor over the text
        // would be scrolled there too.
        if (!m_applyingTop && !m_movingTop && m_showing == 0) {
            if (row == 0)
                m_top = {};
            else
                scrollToRow(row);
        }
        scheduleSettling(m_unsettledFrom);
    });
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (m_movingJoins)
            return;
        forgetJoinStepsAbove(m_historySize);
        m_historySize = document()->availableUndoSteps();
        m_stepAdded = true;
    });
}

MemoField* MemoEditor::field() const { return static_cast<MemoField*>(parentWidget()); }

QTextLayout* MemoEditor::laidOut(const QTextBlock& block) const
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
            return block.position() + laidOut(block)->previousCursorPosition(position - block.position());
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
    // Qt's editor scrolls for neither Select All nor Copy, nor for a modifier pressed on its own.
    const bool modifier = event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control
        || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta;
    const ShownCaret shown(
        *this, !modifier && !event->matches(QKeySequence::SelectAll) && !event->matches(QKeySequence::Copy));
    if (forgetsColumn(event))
        m_keepsColumn = false;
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
    if (textInteractionFlags() & Qt::TextSelectableByKeyboard) {
        // Rows and pages are the field's own moves.
        struct KeyMove {
            QKeySequence::StandardKey key;
            void (MemoEditor::*move)(bool down, bool select);
            bool down;
            bool select;
        };
        static const KeyMove keyMoves[] = {
            { QKeySequence::MoveToNextLine, &MemoEditor::moveByRow, true, false },
            { QKeySequence::MoveToPreviousLine, &MemoEditor::moveByRow, false, false },
            { QKeySequence::SelectNextLine, &MemoEditor::moveByRow, true, true },
            { QKeySequence::SelectPreviousLine, &MemoEditor::moveByRow, false, true },
            { QKeySequence::MoveToNextPage, &MemoEditor::moveByPage, true, false },
            { QKeySequence::MoveToPreviousPage, &MemoEditor::moveByPage, false, false },
            { QKeySequence::SelectNextPage, &MemoEditor::moveByPage, true, true },
            { QKeySequence::SelectPreviousPage, &MemoEditor::moveByPage, false, true },
        };
        for (const KeyMove& move : keyMoves) {
            if (event->matches(move.key)) {
                (this->*move.move)(move.down, move.select);
                return;
            }
        }
    }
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
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    // Qt's editor forgets where a page key left the caret when a removal moves the caret, and
    // after Ctrl+Delete without a selection where it removed something, but not after
    // Ctrl+Backspace without one.
    const bool keptPageY = m_pageYKept;
    const int caretBefore = offsetOf(position);
    const int lengthBefore = characterCount();
    const bool selected = cursor.hasSelection();
    const auto keepPageY = [&](bool startOfWord, bool endOfWord) {
        const bool moved = offsetOf(textCursor().position()) != caretBefore;
        const bool removed = characterCount() != lengthBefore;
        m_pageYKept = keptPageY && (selected ? !moved : startOfWord || !(moved || (endOfWord && removed)));
    };
    if (event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!selected)
            cursor.setPosition(step(event->matches(QKeySequence::DeleteEndOfWord), QTextLayout::SkipWords),
                QTextCursor::KeepAnchor);
        removeAsAStep(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        keepPageY(
            event->matches(QKeySequence::DeleteStartOfWord), event->matches(QKeySequence::DeleteEndOfWord));
        return;
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        cursor.beginEditBlock();
        removeSelection(cursor);
        startParagraph(cursor, false);
        cursor.endEditBlock();
    } else if (!removeAcrossParagraphs(event, cursor)) {
        const bool lineEnd
            = event->matches(QKeySequence::MoveToEndOfLine) || event->matches(QKeySequence::SelectEndOfLine);
        const Landed landed(*this, lineEnd ? Landing::lineEnd : Landing::text);
        m_typing = (!event->text().isEmpty() && event->text().front().isPrint()
                       && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            || event->matches(QKeySequence::InsertLineSeparator);
        QPlainTextEdit::keyPressEvent(event);
        m_typing = false;
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace)
        keepPageY(false, false);
}

// Qt's own removal across a paragraph's end would take the wrong paragraph's mark, or remove only
// a join, and its history would join removals by where the document keeps them: Backspace and
// Delete, and a selection that a key replaces, are removed here, and a key typed over a
// selection is inserted in the same step to undo.
bool MemoEditor::removeAcrossParagraphs(QKeyEvent* event, QTextCursor& cursor)
{
    const bool backspace = event->key() == Qt::Key_Backspace
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    const bool deleteKey = event->matches(QKeySequence::Delete);
    if (cursor.hasSelection() && (backspace || deleteKey)) {
        removeAsAStep(cursor);
        return true;
    }
    const QString typed = event->text();
    const bool typing = event->matches(QKeySequence::InsertLineSeparator)
        || (!typed.isEmpty() && typed.front().isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    if (cursor.hasSelection() && typing) {
        cursor.beginEditBlock();
        removeSelection(cursor);
        cursor.insertText(
            typed.isEmpty() || !typed.front().isPrint() ? QString(QChar::LineSeparator) : typed);
        cursor.endEditBlock();
        // Qt's history joins a character typed next into this step, as after a paste.
        m_typingJoinsAt = offsetOf(cursor.position());
        return true;
    }
    if (backspace || deleteKey) {
        removeCharacter(cursor, backspace);
        return true;
    }
    return false;
}

// Removes the cursor's selection as a step of the user's, and keeps where, for redo.
void MemoEditor::removeAsAStep(QTextCursor& cursor)
{
    const int size = document()->availableUndoSteps();
    const int at = offsetOf(cursor.selectionStart());
    const int length = offsetOf(cursor.selectionEnd()) - at;
    m_exactEdit = true;
    removeSelection(cursor);
    m_exactEdit = false;
    takeRemoval(at, length);
    if (document()->availableUndoSteps() > size)
        m_removals.insert(document()->availableUndoSteps(), { at, 0, 0, 0, false });
}

// Backspace and Delete without a selection, a character, across a join as anywhere. Qt's
// history joins such removals one after another, each of a character next to those the ones
// before took, into one step to undo, while the characters came into the text one after another
// and none of them was a line break: so does the field's.
void MemoEditor::removeCharacter(QTextCursor& cursor, bool backward)
{
    const int caret = offsetOf(cursor.position());
    const auto at = [this](int offset) { return document()->characterAt(positionOf(offset)); };
    int from = caret;
    int to = caret;
    if (backward) {
        if (caret == 0)
            return;
        from = caret - 1;
        if (from > 0 && at(from).isLowSurrogate() && at(from - 1).isHighSurrogate())
            --from;
    } else {
        if (caret >= characterCount())
            return;
        to = offsetOf(stepFrom(document(), cursor.position(), true, QTextLayout::SkipCharacters));
    }
    Removal removal { from, to - from, m_insertions.orderAt(from), m_insertions.orderAt(to - 1) + 1,
        at(from) != QChar::ParagraphSeparator };
    const std::optional<Removal> last = lastRemoval();
    // As Qt's history joins them, whichever key took them: a character just before the run, that
    // came in just before its first, or one where the run was, that came in just after its last.
    const bool usable = removal.character && last && last->character;
    const bool before = usable && to == last->at && removal.end == last->first;
    const bool after = usable && !before && from == last->at && last->end == removal.first;
    const bool joins = before || after;
    if (joins) {
        removal.length += last->length;
        (before ? removal.end : removal.first) = before ? last->end : last->first;
    }
    const int size = document()->availableUndoSteps();
    cursor.setPosition(positionOf(from));
    cursor.setPosition(positionOf(to), QTextCursor::KeepAnchor);
    m_exactEdit = true;
    removeSelection(cursor);
    m_exactEdit = false;
    takeRemoval(from, to - from);
    const int added = document()->availableUndoSteps();
    if (added <= size)
        return;
    m_removals.insert(added, removal);
    if (joins)
        m_runSteps.append({ size, added });
}

// Where the characters came in from, after a removal whose change, as the document tells it,
// may take in the rest of a paragraph whose mark changed.
void MemoEditor::takeRemoval(int at, int length)
{
    m_insertions.remove(at, length);
    keepInsertions();
}

// What the text was made of after the user's last step, for undo and redo to take back; of the
// last few dozen steps, which is what undo mostly goes back.
void MemoEditor::keepInsertions()
{
    if (m_stepping)
        return;
    constexpr int stepsKept = 64;
    m_insertionsAfter.insert(userSteps(), m_insertions);
    if (m_insertionsAfter.size() > stepsKept)
        m_insertionsAfter.remove(*std::min_element(m_insertionsAfter.keyBegin(), m_insertionsAfter.keyEnd()));
}

// The size of the history after the user's last step, under the steps that only moved joins.
int MemoEditor::userSteps() const
{
    int size = document()->availableUndoSteps();
    for (bool under = true; under;) {
        under = false;
        for (const QPair<int, int>& step : m_joinSteps) {
            if (step.second == size && step.first < size) {
                size = step.first;
                under = true;
            }
        }
    }
    return size;
}

// The removal by a key that is the user's last step.
std::optional<MemoEditor::Removal> MemoEditor::lastRemoval() const
{
    const auto removal = m_removals.find(userSteps());
    return removal == m_removals.end() ? std::nullopt : std::optional(*removal);
}

// The keys after which Qt's editor reads the column that Up and Down keep from the caret again:
// those that move it or edit, even where they leave it where it was. A key it ignores, as Shift
// alone, or copies, keeps the column.
bool MemoEditor::forgetsColumn(const QKeyEvent* event)
{
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar,
        QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
        QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfBlock,
        QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,
        QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectAll,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    if (event->key() == Qt::Key_Backspace)
        return true;
    return std::any_of(std::begin(keys), std::end(keys),
        [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

// Where the caret stands in its row, as Qt's editor reads the column that Up and Down keep.
qreal MemoEditor::columnOf(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const QTextLine row = laidOut(block)->lineForTextPosition(position - block.position());
    return row.isValid() ? row.cursorToX(position - block.position()) : 0;
}

void MemoEditor::keepColumnIfMovedByRows()
{
    if (!m_movingByRows && !m_movingJoins)
        m_keepsColumn = false;
}

// Where a step of a row from a position leads at the column kept, or -1 from the first row up
// or the last one down: the place nearest the column in the row above or below, before the
// space at a row's end. Qt's own step would land at a join, and putting the caret off it would
// lose the column, which Qt's cursor tells only in whole pixels.
int MemoEditor::rowStep(int position, bool down) const
{
    QTextBlock block = document()->findBlock(position);
    const QTextLayout* rows = laidOut(block);
    int row = rows->lineForTextPosition(position - block.position()).lineNumber() + (down ? 1 : -1);
    if (row < 0) {
        block = block.previous();
        row = block.isValid() ? laidOut(block)->lineCount() - 1 : 0;
    } else if (row >= rows->lineCount()) {
        block = block.next();
        row = 0;
    }
    if (!block.isValid())
        return -1;
    const QTextLayout* to = laidOut(block);
    const int at
        = to->lineCount() > 0 ? block.position() + to->lineAt(row).xToCursor(m_column) : block.position();
    return settled(at, Landing::column);
}

// Up and Down as Qt's editor moves on a line of one paragraph; with Shift on the first or last
// row, to the text's start or end.
void MemoEditor::moveByRow(bool down, bool select)
{
    const int position = textCursor().position();
    if (!m_keepsColumn)
        m_column = columnOf(position);
    const int to = rowStep(position, down);
    m_movingByRows = true;
    if (to >= 0) {
        moveCaret(to, select);
        m_keepsColumn = true;
    } else if (select) {
        moveCaret(down ? document()->characterCount() - 1 : 0, true);
        m_keepsColumn = false;
    } else {
        m_keepsColumn = true;
    }
    m_movingByRows = false;
    ensureCursorVisible();
}

// The row of the whole text that a position stands in.
int MemoEditor::rowOf(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return block.firstLineNumber()
        + laidOut(block)->lineForTextPosition(position - block.position()).lineNumber();
}

// A row of the whole text, or its first or last row where there is no such row.
MemoEditor::Row MemoEditor::rowAt(int row) const
{
    row = std::clamp(row, 0, std::max(document()->lineCount() - 1, 0));
    QTextBlock block = document()->findBlockByLineNumber(row);
    if (!block.isValid())
        block = document()->lastBlock();
    const int lines = laidOut(block)->lineCount();
    return { block, std::clamp(row - block.firstLineNumber(), 0, std::max(lines - 1, 0)) };
}

bool MemoEditor::nextRow(Row& row) const
{
    if (row.line + 1 < laidOut(row.block)->lineCount()) {
        ++row.line;
        return true;
    }
    if (!row.block.next().isValid())
        return false;
    row = { row.block.next(), 0 };
    return true;
}

bool MemoEditor::previousRow(Row& row) const
{
    if (row.line > 0) {
        --row.line;
        return true;
    }
    if (!row.block.previous().isValid())
        return false;
    row = { row.block.previous(), laidOut(row.block.previous())->lineCount() - 1 };
    return true;
}

bool MemoEditor::startsLine(const Row& row) const { return row.line == 0 && !continuesItsLine(row.block); }

// From a row's top to the next row's top.
qreal MemoEditor::rowStepDown(const Row& row) const { return laidOut(row.block)->lineAt(row.line).height(); }

// How far the top of a row lies below the top of another, summing the rows between.
qreal MemoEditor::distance(int from, int to) const
{
    // Rows far apart are taken to be as high as the last ones summed: only about a page decides
    // where the field scrolls, and a long line is not walked row by row at every key.
    const int first = std::min(from, to);
    const int end = std::max(from, to);
    const int most = 4 * (viewport()->height() / std::max(fontMetrics().lineSpacing(), 1) + 1);
    qreal distance = 0;
    qreal last = 0;
    Row row = rowAt(first);
    int at = first;
    for (; at < end && at - first < most; ++at) {
        last = rowStepDown(row);
        distance += last;
        if (!nextRow(row)) {
            at = end;
            break;
        }
    }
    distance += qreal(end - at) * last;
    return from <= to ? distance : -distance;
}

// Where a row's text ends below the row's top.
qreal MemoEditor::textBottom(const Row& row) const
{
    const QTextLine line = laidOut(row.block)->lineAt(row.line);
    return line.naturalTextRect().bottom() - line.y();
}

// Where Qt's editor has the page's top when a row is at the top, from that row's top: at the
// bottom of the text of the row above in the same line, or the top margin above the text's first
// row.
qreal MemoEditor::pageTopAbove(int top) const
{
    const Row row = rowAt(top);
    if (startsLine(row))
        return row.block == document()->firstBlock() ? -document()->documentMargin() : 0;
    Row above = row;
    previousRow(above);
    return textBottom(above) - rowStepDown(above);
}

// The page's top, from the top row's top, with what Qt's editor keeps of a pixel's fraction.
qreal MemoEditor::pageTop() const { return pageTopAbove(m_top.row) + m_top.fracture; }

// Puts a row at the top as Qt's editor does: where the page moves by a fraction of a pixel, it
// scrolls by whole pixels and keeps the fraction for the next move.
void MemoEditor::scrollToRow(int row)
{
    row = std::clamp(row, 0, verticalScrollBar()->maximum());
    if (row == m_top.row && !m_readTop)
        return;
    const qreal moved = m_readTop.value_or(pageTop()) - distance(m_top.row, row) - pageTopAbove(row);
    const int pixels = int(moved);
    m_top = { row, pixels != 0 ? moved - pixels : 0 };
    m_readTop.reset();
}

// Where an edit left the line at the top with no row above its top row, Qt's editor reads the
// page's top, as it scrolls away, from the line's own top; where the top row is the one just
// after the line's last, from the bottom of the last row's text, as from a row of the line.
std::optional<qreal> MemoEditor::readTop(const LineRow& row, const Top& top) const
{
    const int first = lineStart(row.line).firstLineNumber();
    const QTextBlock next = lineStart(row.line + 1);
    const int rows = (next.isValid() ? next.firstLineNumber() : document()->lineCount()) - first;
    if (row.row < rows)
        return std::nullopt;
    if (row.row == rows) {
        const Row last = rowAt(top.row - 1);
        return top.fracture + textBottom(last) - rowStepDown(last);
    }
    return top.fracture - distance(first, top.row);
}

// Scrolls as Qt's editor scrolls to show the caret in a line of one paragraph. Where the
// caret's row reaches the page's bottom, the top row becomes the first that leaves it on the
// page, in the line that Qt's editor reaches walking back whole lines from the caret's until a
// page lies above the caret's row, counting the top margin only in the text's first line, or
// the first row of the line after it where no row there does; where the caret's row is above
// the page, it comes to the top.
void MemoEditor::showCaretFromTop()
{
    layOutEdited();
    keepTopInRange();
    const qreal height = viewport()->height();
    const int caret = rowOf(textCursor().position());
    const qreal caretTop = distance(m_top.row, caret);
    const Row caretRow = rowAt(caret);
    const qreal bottom = caretTop + textBottom(caretRow);
    const qreal top = pageTop();
    if (bottom >= top + height) {
        // Up from the caret's row, with the distance from each row's top to the caret's text's
        // bottom, until a line starts a page or more above it, or the text does.
        Row row = caretRow;
        int at = caret;
        qreal below = textBottom(caretRow);
        int best = -1;
        int lineAfter = lineStartRow(caret);
        bool firstLine = lineAfter == 0;
        for (;;) {
            const qreal margin = firstLine ? document()->documentMargin() : 0;
            if (below + margin <= height)
                best = at;
            if (below >= height)
                break;
            if (startsLine(row)) {
                if (firstLine || !previousRow(row))
                    break;
                // On into the line above: its rows are the ones that count now.
                lineAfter = at;
                best = -1;
                --at;
                below += rowStepDown(row);
                firstLine = lineStartRow(at) == 0;
                continue;
            }
            previousRow(row);
            --at;
            below += rowStepDown(row);
        }
        scrollToRow(best >= 0 ? best : lineAfter);
    } else if (caretTop < top) {
        scrollToRow(caret);
    }
}

// Where the text has grown shorter, Qt's editor scrolls to its last page, keeping a fraction of
// a pixel as any scroll does. Where the line at the top lost the top row, it scrolls to that
// row's place, reading the page's top from the line.
void MemoEditor::keepTopInRange()
{
    if (m_top.row > verticalScrollBar()->maximum() || m_readTop)
        scrollToRow(m_top.row);
}

// Lays out again the paragraphs that the edits since the last time changed, where they are a few:
// the rows after them are counted right again. A long paste's are laid out as the joins settle.
void MemoEditor::layOutEdited()
{
    if (m_unlaidFrom < 0)
        return;
    constexpr int mostParagraphs = 256;
    const int end = std::min(m_unlaidTo, document()->characterCount() - 1);
    QTextBlock block = document()->findBlock(std::min(m_unlaidFrom, end));
    const QTextBlock last = document()->findBlock(end);
    m_unlaidFrom = -1;
    if (last.blockNumber() - block.blockNumber() > mostParagraphs)
        return;
    m_applyingTop = true;
    for (; block.isValid() && block.blockNumber() <= last.blockNumber(); block = block.next())
        laidOut(block);
    // Qt's editor counts its scroll range again only as its layout tells it, which it does not
    // while it counts the range.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    m_applyingTop = false;
}

// Qt's editor keeps its top row as a row of a line through an edit; where the edit took that
// line away, it comes to the last page whole, with no fraction of a pixel. It then shows the
// caret from there, or not. The row is counted again once the joins have moved, as a join away
// from where the field wraps adds a row.
void MemoEditor::showFromShownLine()
{
    layOutEdited();
    const int last = verticalScrollBar()->maximum();
    Top top = { last, 0 };
    if (lineStart(m_shownLine.line).isValid()) {
        top = { rowOfLine(m_shownLine), m_shownTop.fracture };
        m_readTop = readTop(m_shownLine, top);
        // Where the scroll range now ends above the row number that was at the top, Qt's
        // scroll bar goes to its end first, and the top row with it, from that row of the line.
        if (m_shownTop.row > last) {
            m_top = top;
            scrollToRow(last);
            top = m_top;
        }
    }
    if (m_showsCaret) {
        showCaret(top);
        return;
    }
    m_top = top;
    keepTopInRange();
    applyTop();
}

// The row at the top before what the user does, as a row of its line, and as the scroll bar
// counts it.
void MemoEditor::keepShownTop()
{
    m_shownTop = m_top;
    m_shownLine = lineRowOf(m_top.row);
}

void MemoEditor::showCaret(Top from)
{
    m_top = from;
    showCaretFromTop();
    applyTop();
    keepCaretShown();
}

// While the rows of a long paste are still being laid out, the row counted at the top can be
// another than the one that shows; where the caret is then off the page, Qt's own scrolling
// shows it.
void MemoEditor::keepCaretShown()
{
    if (viewport()->rect().intersects(cursorRect()))
        return;
    m_applyingTop = true;
    QPlainTextEdit::ensureCursorVisible();
    m_applyingTop = false;
    m_top = { verticalScrollBar()->value(), 0 };
}

// Puts the row Qt's editor would have at the top at the top of the field.
void MemoEditor::applyTop()
{
    m_applyingTop = true;
    verticalScrollBar()->setValue(m_top.row);
    m_applyingTop = false;
}

// PgUp and PgDn as Qt's editor pages through lines of one paragraph each: it shows the caret,
// scrolls a page by its rows, in whole lines and rows, then steps the caret a row at a time at
// the column kept until it stands as far from the page's top as it stood before the first of the
// page keys pressed in a row, and shows it. Qt's own would count the field's paragraphs.
void MemoEditor::moveByPage(bool down, bool select)
{
    layOutEdited();
    QTextCursor cursor = textCursor();
    if (!m_keepsColumn)
        m_column = columnOf(cursor.position());
    showCaretFromTop();
    const qreal height = viewport()->height();
    const int top = m_top.row;
    const qreal oldPageTop = pageTop();
    int caret = rowOf(cursor.position());
    if (!m_pageYKept)
        m_pageY = distance(top, caret) - oldPageTop;
    // Where the caret's top is to reach, from the old top row's top.
    qreal target = 0;
    if (down) {
        const qreal pageBottom = oldPageTop + height;
        Row row = rowAt(top);
        int at = top;
        qreal rowTop = 0;
        bool atEnd = false;
        for (;;) {
            if (rowTop + textBottom(row) > pageBottom)
                break;
            const bool lineEnds
                = !continuesItsLine(row.block.next()) && row.line == laidOut(row.block)->lineCount() - 1;
            const bool last = lineEnds && !row.block.next().isValid();
            const qreal lineBottom = rowTop + rowStepDown(row) + (last ? document()->documentMargin() : 0);
            if (lineEnds && lineBottom > pageBottom)
                break;
            if (last) {
                atEnd = true;
                break;
            }
            rowTop += rowStepDown(row);
            nextRow(row);
            ++at;
        }
        if (atEnd) {
            // Qt's editor aims at the page's bottom measured from the top of the top row's
            // line, and then adds the page's top once more.
            const int lineStart = lineStartRow(top);
            const qreal fromLine = distance(lineStart, top) + oldPageTop;
            target = -distance(lineStart, top) + fromLine + height + fromLine;
        } else {
            scrollToRow(at);
            target = distance(top, m_top.row) + pageTop() + m_pageY;
        }
    } else {
        const qreal threshold = oldPageTop - height;
        Row row = rowAt(top);
        int at = top;
        qreal rowTop = 0;
        int crossing = -1;
        while (previousRow(row)) {
            --at;
            rowTop -= rowStepDown(row);
            if (rowTop < threshold) {
                crossing = at;
                break;
            }
        }
        int newTop = 0;
        if (crossing >= 0) {
            newTop = crossing + 1;
            if (startsLine(rowAt(newTop)) && lineStartRow(top) == newTop)
                newTop = crossing;
        }
        const bool atStart = top == 0;
        scrollToRow(newTop);
        target = atStart ? pageTop() : distance(top, m_top.row) + pageTop() + m_pageY;
    }
    qreal caretTop = distance(top, caret);
    m_movingByRows = true;
    m_movingByPage = true;
    for (;;) {
        const int to = rowStep(cursor.position(), down);
        if (to < 0)
            break;
        const int toRow = rowOf(to);
        caretTop += distance(caret, toRow);
        caret = toRow;
        cursor.setPosition(to, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        if (down ? caretTop >= target : caretTop <= target)
            break;
    }
    setTextCursor(cursor);
    showCaretFromTop();
    applyTop();
    keepCaretShown();
    keepShownTop();
    m_keepsColumn = true;
    m_pageYKept = true;
    m_movingByPage = false;
    m_movingByRows = false;
}

// The line that a paragraph belongs to, counted from 0: each paragraph before it starts a line
// but those that continue one, whose separators are the joins before it.
int MemoEditor::lineOf(const QTextBlock& block) const
{
    return block.blockNumber() - (block.position() - offsetOf(block.position()));
}

// The first paragraph of a line, or an invalid block past the last line.
QTextBlock MemoEditor::lineStart(int line) const
{
    int low = 0;
    int high = document()->blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (lineOf(document()->findBlockByNumber(middle)) < line)
            low = middle + 1;
        else
            high = middle;
    }
    return document()->findBlockByNumber(low);
}

// The first row of the line that a row of the whole text lies in.
int MemoEditor::lineStartRow(int row) const { return lineStart(lineOf(rowAt(row).block)).firstLineNumber(); }

MemoEditor::LineRow MemoEditor::lineRowOf(int row) const
{
    const int line = lineOf(rowAt(row).block);
    return { line, row - lineStart(line).firstLineNumber() };
}

// The row of the whole text that a row of a line is, as Qt's editor counts it: past the line's
// end in the lines after it.
int MemoEditor::rowOfLine(const LineRow& row) const
{
    return lineStart(row.line).firstLineNumber() + row.row;
}

void MemoEditor::cut()
{
    const ShownCaret shown(*this);
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
    removeAsAStep(cursor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MemoEditor::mousePressEvent(QMouseEvent* event)
{
    m_keepsColumn = false;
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

void MemoEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    scheduleSettling(0);
}

void MemoEditor::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    scheduleSettling(m_unsettledFrom);
}

// Every change brings the offsets up to date and tells a screen reader what changed in the text,
// in its offsets; a change that only moved a join changes no text. The joins it displaced move
// later, in a step of their own, never while the field paints or answers a question.
void MemoEditor::documentChanged(int position, int removed, int added)
{
    // A change at a paragraph's start can change what the paragraph separator before it is.
    const int from
        = position > 0 && document()->findBlock(position).position() == position ? position - 1 : position;
    const int removedFrom = m_offsets.offsetOf(from);
    const int removedTo = m_offsets.offsetOf(position + removed);
    m_offsets.update(position, removed, added);
    // Qt's layout forgets the rows of the paragraphs that an edit of several changed, and counts
    // each as one row until it lays it out again; the rows that the field scrolls by are counted
    // over the whole text.
    if (m_unlaidFrom < 0) {
        m_unlaidFrom = position;
        m_unlaidTo = position + added;
    } else {
        m_unlaidTo = std::max(
            m_unlaidTo >= position + removed ? m_unlaidTo - removed + added : m_unlaidTo, position + added);
        m_unlaidFrom = std::min(m_unlaidFrom, position);
    }
    if (m_movingJoins)
        return;
    if (!m_exactEdit) {
        m_insertions.remove(removedFrom, removedTo - removedFrom);
        m_insertions.insert(removedFrom, m_offsets.offsetOf(position + added) - removedFrom);
        keepInsertions();
    }
    // Qt's history joins a character typed at the end of a paste, of a character typed over a
    // selection or of typed characters with that step, where it ended with that insertion and
    // the character's format is its own; here a paste may be several steps, and a step of moved
    // joins may lie between, so the character is a step of its own. A step is added before the
    // change it holds is reported.
    const bool typedIn = m_typing && removed == 0;
    if (m_stepAdded && typedIn && m_typingJoinsAt >= 0 && m_offsets.offsetOf(position) == m_typingJoinsAt)
        m_mergedSteps.append(m_historySize);
    m_stepAdded = false;
    m_typingJoinsAt = typedIn ? m_offsets.offsetOf(position + added) : -1;
    // The column that Up and Down keep is read again from the text as it is now.
    m_keepsColumn = false;
    // Without a screen reader nobody hears of it, and the inserted text of a long decode costs a
    // fifth of the decode.
    if (QAccessible::isActive())
        notifyTextChanged(
            this, removedFrom, removedTo - removedFrom, textBetween(document(), from, position + added));
    scheduleSettling(document()->findBlock(from).blockNumber() - 1);
}

void MemoEditor::scheduleSettling(int fromParagraph)
{
    m_unsettledFrom = std::clamp(std::min(m_unsettledFrom, fromParagraph), 0, document()->blockCount());
    m_settleTimer.start();
}

// The shown joins first, then a few more of the rest, so that keys and clicks come in between.
void MemoEditor::settleJoins()
{
    if (!isVisible())
        return;
    // The joins move where the field wraps anyway: the rows stay, and so does the one at the top.
    m_movingTop = true;
    bool moved = moveShownJoins();
    constexpr int paragraphsAtOnce = 16;
    QTextBlock block = document()->findBlockByNumber(m_unsettledFrom);
    for (int done = 0; block.isValid() && done < paragraphsAtOnce; ++done) {
        for (int pass = 0; pass < 8 && moveJoinAfter(block); ++pass)
            moved = true;
        block = block.next();
    }
    m_unsettledFrom = block.isValid() ? block.blockNumber() : document()->blockCount();
    if (moved)
        afterJoinsMoved();
    m_movingTop = false;
    if (!block.isValid())
        m_showAgain = false;
    if (block.isValid())
        m_settleTimer.start();
}

// The shown joins, at once after an edit; the others follow in the settling steps.
void MemoEditor::settleShownJoins()
{
    if (!isVisible())
        return;
    m_movingTop = true;
    if (moveShownJoins())
        afterJoinsMoved();
    m_movingTop = false;
}

bool MemoEditor::moveShownJoins()
{
    bool moved = false;
    for (int pass = 0; pass < 64 && keepJoinsAtWrapPoints(); ++pass)
        moved = true;
    return moved;
}

void MemoEditor::afterJoinsMoved()
{
    // The column that Up and Down keep was read from the rows before the joins moved; it is read
    // again from the rows as they are now, unless Up or Down set it.
    if (!m_keepsColumn) {
        QTextCursor cursor = textCursor();
        cursor.setVerticalMovementX(-1);
        m_settling = true;
        setTextCursor(cursor);
        m_settling = false;
    }
    // Where the caret was just shown, it is shown again over the rows as they are now.
    if (m_showAgain)
        showFromShownLine();
    else
        applyTop();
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
        // The join goes; the paragraph before it keeps its own mark, also when it is empty.
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        removeSelection(cursor);
    });
    return true;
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

void MemoEditor::startHistory()
{
    m_joinSteps.clear();
    m_mergedSteps.clear();
    m_pasteSteps.clear();
    m_removals.clear();
    m_runSteps.clear();
    m_insertions.reset(characterCount());
    m_insertionsAfter.clear();
    keepInsertions();
    m_typingJoinsAt = -1;
    m_historySize = document()->availableUndoSteps();
}

// A new step of the user's takes the place of every step that could have been redone.
void MemoEditor::forgetJoinStepsAbove(int size)
{
    m_joinSteps.removeIf([size](const QPair<int, int>& step) { return step.second > size; });
    m_mergedSteps.removeIf([size](int step) { return step > size; });
    m_pasteSteps.removeIf([size](int step) { return step > size; });
    m_removals.removeIf([size](const QHash<int, Removal>::iterator& step) { return step.key() > size; });
    m_runSteps.removeIf([size](const QPair<int, int>& step) { return step.second > size; });
    m_insertionsAfter.removeIf(
        [size](const QHash<int, MemoInsertions>::iterator& step) { return step.key() > size; });
}

void MemoEditor::undoStep(bool redo)
{
    const ShownCaret shown(*this);
    QTextDocument* doc = document();
    const auto joinStepAt = [this](int size, bool ending) {
        return std::any_of(m_joinSteps.begin(), m_joinSteps.end(),
            [&](const QPair<int, int>& step) { return (ending ? step.second : step.first) == size; });
    };
    // The caret goes where the user's step was undone or redone, as in Qt's editor; the steps that
    // only moved joins leave it alone.
    QTextCursor cursor = textCursor();
    QTextCursor aside(doc);
    m_stepping = true;
    const auto runStepAt = [this](int size, bool ending) {
        return std::any_of(m_runSteps.begin(), m_runSteps.end(),
            [&](const QPair<int, int>& step) { return (ending ? step.second : step.first) == size; });
    };
    if (redo) {
        do {
            const int before = doc->availableUndoSteps();
            doc->redo(&cursor);
            // Where Qt's redo of a removal that also changed a paragraph's mark would leave the
            // caret after the paragraph, its editor leaves it where the removal was.
            if (const auto removal = m_removals.find(doc->availableUndoSteps());
                doc->availableUndoSteps() > before && removal != m_removals.end())
                cursor.setPosition(positionOf(removal->at));
            while (doc->isRedoAvailable() && joinStepAt(doc->availableUndoSteps(), false))
                doc->redo(&aside);
        } while (doc->isRedoAvailable()
            && (m_mergedSteps.contains(doc->availableUndoSteps() + 1)
                || runStepAt(doc->availableUndoSteps(), false)));
    } else {
        bool joined = false;
        int undone = 0;
        std::optional<Removal> run;
        do {
            while (doc->isUndoAvailable() && joinStepAt(doc->availableUndoSteps(), true))
                doc->undo(&aside);
            undone = doc->availableUndoSteps();
            if (!run && runStepAt(undone, true))
                run = m_removals.value(undone);
            joined = m_mergedSteps.contains(undone) || runStepAt(undone, true);
            doc->undo(&cursor);
        } while (joined && doc->isUndoAvailable());
        // Qt's editor leaves the caret after the characters that a run of removals took, when it
        // undoes them in one step.
        if (run)
            cursor.setPosition(positionOf(run->at + run->length));
        // Qt's editor leaves the caret after the line that a paste went into, when it undoes it.
        if (m_pasteSteps.contains(undone)) {
            QTextBlock line = cursor.block();
            while (continuesItsLine(line.next()))
                line = line.next();
            cursor.setPosition(std::min(line.position() + line.length(), doc->characterCount() - 1));
        }
    }
    m_stepping = false;
    // The characters that undo and redo bring back came in from where they came in before.
    if (const auto kept = m_insertionsAfter.find(userSteps()); kept != m_insertionsAfter.end())
        m_insertions = *kept;
    m_historySize = doc->availableUndoSteps();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// The field's own menu, with the entries and texts of Qt's, which its translations know: Undo and
// Redo pass over the steps that only moved joins, as the keys do, and Cut and Delete keep the
// marks of the paragraphs as every removal here does.
QMenu* MemoEditor::createContextMenu()
{
    const auto caption = [](const char* text, QKeySequence::StandardKey key) {
        QString caption = QCoreApplication::translate("QWidgetTextControl", text);
        if (key != QKeySequence::UnknownKey
            && !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        return caption;
    };
    const bool editable = !isReadOnly();
    const bool selection = textCursor().hasSelection();
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, QKeySequence::StandardKey key, const char* icon, bool enabled,
                         std::function<void()> run) {
        QAction* action = menu->addAction(caption(text, key));
        if (icon)
            action->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(run));
    };
    if (editable) {
        add("&Undo", QKeySequence::Undo, "edit-undo", document()->isUndoAvailable(),
            [this] { undoStep(false); });
        add("&Redo", QKeySequence::Redo, "edit-redo", document()->isRedoAvailable(),
            [this] { undoStep(true); });
        menu->addSeparator();
        // Qt's editor shows the caret after Ctrl+X, but not after the menu's Cut or Delete.
        add("Cu&t", QKeySequence::Cut, "edit-cut", selection, [this] {
            const ShownCaret unmoved(*this, false);
            cut();
        });
    }
    add("&Copy", QKeySequence::Copy, "edit-copy", selection, [this] { copy(); });
    if (editable) {
        add("&Paste", QKeySequence::Paste, "edit-paste", canPaste(), [this] { paste(); });
        add("Delete", QKeySequence::UnknownKey, "edit-delete", selection, [this] {
            const ShownCaret unmoved(*this, false);
            QTextCursor cursor = textCursor();
            removeAsAStep(cursor);
            setTextCursor(cursor);
        });
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "edit-select-all", !document()->isEmpty(),
        [this] { selectAll(); });
    return menu;
}

void MemoEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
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

// An empty text pasted changes nothing, as in Qt's editor: the selection stays.
void MemoEditor::insertFromMimeData(const QMimeData* source)
{
    const ShownCaret shown(*this);
    if (source->hasText() && source->text().isEmpty())
        return;
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    const QString text = withLineFeeds(source->text());
    const bool selection = cursor.hasSelection();
    const bool lineBreaks = text.contains(u'\n');
    const bool severalSteps = lineBreaks || cursor.block().length() - 1 + text.size() > paragraphLength;
    insertText(cursor, text);
    m_typingJoinsAt = offsetOf(cursor.position());
    if (!selection && severalSteps)
        m_pasteSteps.append(document()->availableUndoSteps());
    setTextCursor(cursor);
    ensureCursorVisible();
}

}
