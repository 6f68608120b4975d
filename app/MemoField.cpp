#include "MemoField.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Marks a paragraph that continues the line of the paragraph before it.
constexpr int continuesLine = QTextFormat::UserProperty;

bool continuesItsLine(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(continuesLine);
}

// Whether a document position is the end of a paragraph that the next one continues: the same
// place in the text as the next paragraph's start.
bool atJoin(const QTextBlock& block, int position)
{
    return position == block.position() + block.length() - 1 && continuesItsLine(block.next());
}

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

// How many of a line's first `wanted` characters go into one paragraph: a join never falls inside
// a grapheme cluster, and where a space lies shortly before, it falls after the space, between
// two words.
qsizetype chunkLength(QStringView line, qsizetype wanted)
{
    if (wanted >= line.size())
        return line.size();
    constexpr qsizetype lookBack = 64;
    for (qsizetype at = wanted; at > std::max<qsizetype>(wanted - lookBack, 0); --at) {
        if (line[at - 1].isSpace() && !line[at].isSpace())
            return at;
    }
    const qsizetype from = std::max<qsizetype>(wanted - lookBack, 0);
    const QStringView near = line.sliced(from, std::min<qsizetype>(line.size() - from, 2 * lookBack));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, near.data(), int(near.size()));
    graphemes.setPosition(int(wanted - from));
    if (graphemes.isAtBoundary())
        return wanted;
    const qsizetype before = graphemes.toPreviousBoundary();
    return before > 0 ? from + before : wanted;
}

// A line's characters at the cursor, in paragraphs of about blockLength characters. A paragraph
// that is full, with what followed the cursor in it, gets a paragraph of its own for the new
// characters.
void insertLine(QTextCursor& cursor, QStringView line)
{
    while (!line.isEmpty()) {
        qsizetype room = MemoField::blockLength - (cursor.block().length() - 1);
        if (room <= 0) {
            startParagraph(cursor, true);
            if (cursor.block().length() > 1) {
                startParagraph(cursor, true);
                cursor.movePosition(QTextCursor::PreviousBlock);
            }
            room = MemoField::blockLength;
        }
        const qsizetype count = std::max<qsizetype>(chunkLength(line, room), 1);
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

// The characters between two document positions: a paragraph that continues a line follows the
// one before it directly, any other paragraph after a line break. A line break typed with Shift
// is one too.
QString textBetween(const QTextDocument* document, int start, int end)
{
    QString text;
    text.reserve(std::max(end - start, 0));
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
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

// The offset in the field's text of a document position, and back. Each join before a position
// takes a place in the document and none in the text; the offset of a join maps to the start of
// the paragraph after it.
int offsetOf(const QTextDocument* document, int position)
{
    int joins = 0;
    for (QTextBlock block = document->begin().next(); block.isValid() && block.position() <= position;
         block = block.next())
        joins += continuesItsLine(block);
    return position - joins;
}

int positionOf(const QTextDocument* document, int offset)
{
    int joins = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        joins += continuesItsLine(block);
        const int start = block.position() - joins;
        const int end = start + block.length() - 1;
        if (offset < end || (offset == end && !continuesItsLine(block.next())))
            return block.position() + std::max(offset - start, 0);
    }
    return document->characterCount() - 1;
}

// The paragraphs around a document position, as the field's text, with the document position of
// each paragraph's first character, so that places found in the text map back.
class Stretch {
public:
    Stretch(const QTextDocument* document, int position, int reach)
    {
        QTextBlock first = document->findBlock(position);
        QTextBlock last = first;
        for (int before = position - first.position(); before < reach && first.previous().isValid();
             before += first.length())
            first = first.previous();
        for (int after = last.position() + last.length() - 1 - position;
             after < reach && last.next().isValid(); after += last.length())
            last = last.next();
        m_reachesStart = !first.previous().isValid();
        m_reachesEnd = !last.next().isValid();
        for (QTextBlock block = first;; block = block.next()) {
            if (block != first && !continuesItsLine(block))
                m_text += u'\n';
            m_starts.append({ int(m_text.size()), block.position() });
            m_text += block.text();
            if (block == last)
                break;
        }
    }

    const QString& text() const { return m_text; }
    bool reachesStart() const { return m_reachesStart; }
    bool reachesEnd() const { return m_reachesEnd; }

    int indexOf(int position) const
    {
        auto start = std::prev(std::upper_bound(m_starts.begin(), m_starts.end(), position,
            [](int at, const QPair<int, int>& block) { return at < block.second; }));
        return start->first + (position - start->second);
    }

    // A join's index maps to the later paragraph's start.
    int positionOf(int index) const
    {
        auto start = std::prev(std::upper_bound(m_starts.begin(), m_starts.end(), index,
            [](int at, const QPair<int, int>& block) { return at < block.first; }));
        return start->second + (index - start->first);
    }

private:
    QString m_text;
    QList<QPair<int, int>> m_starts;
    bool m_reachesStart = false;
    bool m_reachesEnd = false;
};

// Where a step of one character or one word from a document position leads, by Qt's own rules
// for both, read across joins. A word step stops at a line's end and start, as Qt's does at a
// paragraph's.
int stepFrom(const QTextDocument* document, int position, bool forward, QTextLayout::CursorMode mode)
{
    for (int reach = 64;; reach *= 4) {
        const Stretch stretch(document, position, reach);
        const QString& text = stretch.text();
        const int at = stretch.indexOf(position);
        if (mode == QTextLayout::SkipWords && forward && at < text.size() && text[at] == u'\n')
            return stretch.positionOf(at + 1);
        if (mode == QTextLayout::SkipWords && !forward && at > 0 && text[at - 1] == u'\n')
            return stretch.positionOf(at - 1);
        const QTextLayout layout(text);
        int to = forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode);
        const bool atEdge
            = forward ? to >= text.size() && !stretch.reachesEnd() : to <= 0 && !stretch.reachesStart();
        if (atEdge)
            continue;
        if (mode == QTextLayout::SkipWords) {
            if (forward) {
                const qsizetype lineBreak = text.indexOf(u'\n', at);
                if (lineBreak >= 0 && lineBreak < to)
                    to = int(lineBreak);
            } else {
                const qsizetype lineBreak = text.lastIndexOf(u'\n', at - 1);
                if (lineBreak >= to)
                    to = int(lineBreak) + 1;
            }
        }
        return stretch.positionOf(to);
    }
}

// The word at a document position, read across joins: its start and end positions, or nothing
// where no word is.
std::optional<std::pair<int, int>> wordAt(const QTextDocument* document, int position)
{
    for (int reach = 64;; reach *= 4) {
        const Stretch stretch(document, position, reach);
        const QString& text = stretch.text();
        const int at = stretch.indexOf(position);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
        words.setPosition(at);
        const qsizetype start = words.isAtBoundary() ? at : words.toPreviousBoundary();
        words.setPosition(int(start));
        const qsizetype end = words.toNextBoundary();
        if ((start <= 0 && !stretch.reachesStart()) || (end >= text.size() && !stretch.reachesEnd()))
            continue;
        if (start < 0 || end <= start || text.sliced(start, end - start).trimmed().isEmpty())
            return std::nullopt;
        return std::pair(stretch.positionOf(int(start)), stretch.positionOf(int(end)));
    }
}

}

/// The editor inside a MemoField: Qt's plain-text editor over a document of short paragraphs,
/// with the keys and the mouse made to meet each join as one place in the text.
class MemoEditor : public QPlainTextEdit {
public:
    explicit MemoEditor(MemoField* field);

    MemoField* field() const { return static_cast<MemoField*>(parentWidget()); }

    /// Lays out the paragraph at a document position, with its joins where the field wraps.
    QTextLayout* laidOut(const QTextBlock& block);
    /// The offset in the text of a document position, and back.
    int offsetOf(int position) const { return ::offsetOf(document(), position); }
    int positionOf(int offset) const { return ::positionOf(document(), offset); }
    void insertAt(QTextCursor& cursor, QStringView text)
    {
        ::insertText(cursor, withLineFeeds(text.toString()));
    }
    /// Sets right the joins before and after the row at a text offset, shown or not.
    void settleJoinsAt(int offset);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // How the caret came to a join, which decides on which side of it it stays: moved through the
    // text it stands at the next paragraph's start; put at a column of a row (the mouse, Up and
    // Down) it stays on that row, before its last character, as Qt keeps it at a row's wrap; and
    // End stays before a row's last space, as elsewhere.
    enum class Landing { text, column, lineEnd };
    class Landed;

    int settled(int position, Landing landing) const;
    void settleCursor();
    void moveCaret(int position, bool keepAnchor);
    bool keepJoinsAtWrapPoints();
    bool moveJoinAfter(const QTextBlock& block);
    void editAside(const std::function<void(QTextCursor&)>& edit);

    Landing m_landing = Landing::text;
    bool m_settling = false;
};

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
}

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
// typing made much longer than blockLength is divided at one of its rows.
bool MemoEditor::moveJoinAfter(const QTextBlock& block)
{
    if (!block.isValid())
        return false;
    // Before the field has its width, a paragraph is laid out as one row as wide as it needs.
    const QTextLayout* rows = laidOut(block);
    if (rows->lineCount() == 0 || rows->lineAt(0).width() > QWIDGETSIZE_MAX)
        return false;
    if (block.length() - 1 > 2 * MemoField::blockLength) {
        for (int row = 1; row < rows->lineCount(); ++row) {
            if (rows->lineAt(row).textStart() >= MemoField::blockLength) {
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

// An edit that moves only a join changes no text: it is no step of its own to undo, but part of
// the step before it.
void MemoEditor::editAside(const std::function<void(QTextCursor&)>& edit)
{
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    if (doc->isUndoRedoEnabled() && !doc->isUndoAvailable() && !doc->isRedoAvailable()) {
        doc->setUndoRedoEnabled(false);
        edit(cursor);
        doc->setUndoRedoEnabled(true);
        return;
    }
    cursor.joinPreviousEditBlock();
    edit(cursor);
    cursor.endEditBlock();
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

namespace {

// What a screen reader reads of a field: its text as the field holds it, whatever its joins, with
// offsets counted in that text and lines that are the rows on the screen.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return editor()->field()->accessibleName();
        if (kind == QAccessible::Value)
            return editor()->field()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !editor()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = editor()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection())
            return;
        *startOffset = editor()->offsetOf(cursor.selectionStart());
        *endOffset = editor()->offsetOf(cursor.selectionEnd());
    }
    int selectionCount() const override { return editor()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            editor()->field()->select(startOffset, endOffset);
    }

    int cursorPosition() const override { return editor()->field()->cursorPosition(); }
    void setCursorPosition(int position) override { editor()->field()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        return textBetween(
            editor()->document(), editor()->positionOf(startOffset), editor()->positionOf(endOffset));
    }
    int characterCount() const override
    {
        const QTextDocument* document = editor()->document();
        return editor()->offsetOf(document->characterCount() - 1);
    }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(editor()->positionOf(offset));
        const QRect caret = editor()->cursorRect(cursor);
        const int width = editor()->fontMetrics().horizontalAdvance(text(offset, offset + 1));
        return QRect(
            editor()->viewport()->mapToGlobal(caret.topLeft()), QSize(std::max(width, 1), caret.height()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = editor()->viewport()->mapFromGlobal(point);
        if (!editor()->viewport()->rect().contains(local))
            return -1;
        return editor()->offsetOf(editor()->cursorForPosition(local).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        editor()->field()->select(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override
    {
        if (boundaryType != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
        rowAt(offset, startOffset, endOffset);
        if (*startOffset == 0) {
            *endOffset = 0;
            return {};
        }
        return textAtOffset(*startOffset - 1, boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override
    {
        if (boundaryType != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
        rowAt(offset, startOffset, endOffset);
        if (*endOffset >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(*endOffset, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override
    {
        if (boundaryType != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
        rowAt(offset, startOffset, endOffset);
        return text(*startOffset, *endOffset);
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        QTextCursor cursor(editor()->document());
        cursor.setPosition(editor()->positionOf(startOffset));
        cursor.setPosition(editor()->positionOf(endOffset), QTextCursor::KeepAnchor);
        editor()->insertAt(cursor, text);
    }

private:
    MemoEditor* editor() const { return static_cast<MemoEditor*>(widget()); }

    // The row on the screen that holds an offset, with the line break that ends it, if one does.
    void rowAt(int offset, int* startOffset, int* endOffset) const
    {
        offset = std::clamp(offset, 0, characterCount());
        editor()->settleJoinsAt(offset);
        const int position = editor()->positionOf(offset);
        const QTextBlock block = editor()->document()->findBlock(position);
        const QTextLayout* rows = editor()->laidOut(block);
        const QTextLine row = rows->lineForTextPosition(position - block.position());
        if (!row.isValid()) {
            *startOffset = *endOffset = offset;
            return;
        }
        const bool lineBreak = row.lineNumber() == rows->lineCount() - 1 && block.next().isValid()
            && !continuesItsLine(block.next());
        *startOffset = offset - (position - block.position() - row.textStart());
        *endOffset = *startOffset + row.textLength() + (lineBreak ? 1 : 0);
    }
};

QAccessibleInterface* accessibleMemo(const QString& className, QObject* object)
{
    if (className == QLatin1String("QPlainTextEdit") && object && qobject_cast<MemoField*>(object->parent()))
        return new MemoAccessible(static_cast<MemoEditor*>(object));
    return nullptr;
}

}

MemoField::MemoField(QWidget* parent) : QWidget(parent), m_editor(new MemoEditor(this))
{
    static const bool prepared = [] {
        QAccessible::installFactory(accessibleMemo);
        return true;
    }();
    Q_UNUSED(prepared);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    setFocusPolicy(m_editor->focusPolicy());
}

QString MemoField::text() const
{
    const QTextDocument* document = m_editor->document();
    return textBetween(document, 0, document->characterCount() - 1);
}

void MemoField::setText(const QString& text)
{
    // Like setPlainText, the new text starts a new history: it is not a step to undo.
    QTextDocument* document = m_editor->document();
    const bool undo = document->isUndoRedoEnabled();
    m_editor->setPlainText(QString());
    document->setUndoRedoEnabled(false);
    appendText(withLineFeeds(text));
    document->setUndoRedoEnabled(undo);
}

void MemoField::appendText(QStringView text)
{
    QTextCursor end(m_editor->document());
    end.movePosition(QTextCursor::End);
    insertText(end, text);
}

void MemoField::setUndoEnabled(bool enabled) { m_editor->document()->setUndoRedoEnabled(enabled); }

int MemoField::cursorPosition() const { return m_editor->offsetOf(m_editor->textCursor().position()); }

void MemoField::setCursorPosition(int position) { select(position, position); }

void MemoField::select(int anchor, int position)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(m_editor->positionOf(anchor));
    cursor.setPosition(m_editor->positionOf(position), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void MemoField::selectAll() { m_editor->selectAll(); }

QString MemoField::selectedText() const
{
    const QTextCursor cursor = m_editor->textCursor();
    return textBetween(m_editor->document(), cursor.selectionStart(), cursor.selectionEnd());
}

void MemoField::keyPressEvent(QKeyEvent* event) { forward(event); }

void MemoField::keyReleaseEvent(QKeyEvent* event) { forward(event); }

// A key the editor leaves comes back to the field as to any parent; it goes on to the window.
void MemoField::forward(QKeyEvent* event)
{
    if (m_forwarding) {
        event->ignore();
        return;
    }
    m_forwarding = true;
    QCoreApplication::sendEvent(m_editor, event);
    m_forwarding = false;
}
