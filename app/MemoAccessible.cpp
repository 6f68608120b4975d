#include "MemoAccessible.h"

#include "AccessibleStretch.h"
#include "MemoEditor.h"
#include "MemoField.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace app {

using namespace memo;

namespace {

    // Whether an event is one of those that Qt's text control sends for the editor, in document
    // positions, and the editor sends again in text offsets.
    bool isTextEvent(const QAccessibleEvent* event)
    {
        switch (event->type()) {
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            return true;
        default:
            return false;
        }
    }

    bool g_ownEvent = false;
    QAccessible::UpdateHandler g_nextHandler = nullptr;

    // Passes on every event but Qt's text events for an editor: to the handler installed before,
    // or to the platform's bridge, which Qt calls where no handler is installed.
    void passOn(QAccessibleEvent* event)
    {
        if (!g_ownEvent && isTextEvent(event) && qobject_cast<MemoEditor*>(event->object()))
            return;
        if (g_nextHandler) {
            g_nextHandler(event);
            return;
        }
        const QAccessible::UpdateHandler ours = QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(ours);
    }

    void sendOwn(QAccessibleEvent& event)
    {
        g_ownEvent = true;
        QAccessible::updateAccessibility(&event);
        g_ownEvent = false;
    }

}

MemoAccessible::MemoAccessible(MemoEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) { }

QAccessibleInterface* MemoAccessible::create(const QString& className, QObject* object)
{
    static const bool filtering = [] {
        g_nextHandler = QAccessible::installUpdateHandler(passOn);
        return true;
    }();
    Q_UNUSED(filtering);
    Q_UNUSED(className);
    if (auto* editor = qobject_cast<MemoEditor*>(object))
        return new MemoAccessible(editor);
    return nullptr;
}

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MemoAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name)
        return editor()->field()->accessibleName();
    if (kind == QAccessible::Value)
        return editor()->field()->text();
    return QAccessibleWidget::text(kind);
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !editor()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = editor()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = editor()->offsetOf(cursor.selectionStart());
    *endOffset = editor()->offsetOf(cursor.selectionEnd());
}

int MemoAccessible::selectionCount() const { return editor()->textCursor().hasSelection() ? 1 : 0; }

void MemoAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void MemoAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        editor()->field()->select(startOffset, endOffset);
}

int MemoAccessible::cursorPosition() const { return editor()->offsetOf(editor()->textCursor().position()); }

void MemoAccessible::setCursorPosition(int position) { editor()->field()->setCursorPosition(position); }

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    if (endOffset <= startOffset)
        return {};
    return textBetween(
        editor()->document(), editor()->positionOf(startOffset), editor()->positionOf(endOffset));
}

int MemoAccessible::characterCount() const { return editor()->characterCount(); }

QRect MemoAccessible::characterRect(int offset) const
{
    QTextCursor cursor(editor()->document());
    cursor.setPosition(editor()->positionOf(offset));
    const QRect caret = editor()->cursorRect(cursor);
    const int width = editor()->fontMetrics().horizontalAdvance(text(offset, offset + 1));
    return QRect(
        editor()->viewport()->mapToGlobal(caret.topLeft()), QSize(std::max(width, 1), caret.height()));
}

int MemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = editor()->viewport()->mapFromGlobal(point);
    if (!editor()->viewport()->rect().contains(local))
        return -1;
    return editor()->offsetOf(editor()->cursorForPosition(local).position());
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    editor()->field()->select(startIndex, endIndex);
}

QString MemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QString MemoAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::LineBoundary)
        return itemAt(offset, boundaryType, startOffset, endOffset, -1);
    rowAt(offset, startOffset, endOffset);
    if (*startOffset == 0) {
        *endOffset = 0;
        return {};
    }
    return textAtOffset(*startOffset - 1, boundaryType, startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::LineBoundary)
        return itemAt(offset, boundaryType, startOffset, endOffset, 1);
    rowAt(offset, startOffset, endOffset);
    if (*endOffset >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    return textAtOffset(*endOffset, boundaryType, startOffset, endOffset);
}

QString MemoAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    if (boundaryType != QAccessible::LineBoundary)
        return itemAt(offset, boundaryType, startOffset, endOffset, 0);
    rowAt(offset, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

void MemoAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void MemoAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void MemoAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    QTextCursor cursor(editor()->document());
    cursor.setPosition(editor()->positionOf(startOffset));
    cursor.setPosition(editor()->positionOf(endOffset), QTextCursor::KeepAnchor);
    editor()->insertAt(cursor, text);
}

MemoEditor* MemoAccessible::editor() const { return static_cast<MemoEditor*>(widget()); }

// The row on the screen that holds an offset, with the line break that ends it, if one does.
void MemoAccessible::rowAt(int offset, int* startOffset, int* endOffset) const
{
    offset = std::clamp(offset, 0, characterCount());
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

// The character, word or sentence at, before or after an offset by Qt's rules, read from the text
// around it: the stretch grows until what was found lies inside it, away from its cut ends.
QString MemoAccessible::itemAt(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
    int* endOffset, int direction) const
{
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (boundaryType == QAccessible::NoBoundary || offset < 0 || offset > count) {
        AccessibleStretch none(offset < 0 || offset > count ? QString() : text(0, count));
        return none.QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    // Qt's rules never return for a word or a sentence at or after the text's end; there is none.
    if (offset == count && direction >= 0 && boundaryType != QAccessible::CharBoundary) {
        *startOffset = *endOffset = count;
        return {};
    }
    constexpr int margin = 16;
    for (int reach = 256;; reach *= 4) {
        const int from = std::max(offset - reach, 0);
        const int to = std::min(offset + reach, count);
        const AccessibleStretch stretch(text(from, to));
        int start = -1;
        int end = -1;
        const int at = offset - from;
        const QString found = direction < 0
            ? stretch.QAccessibleTextInterface::textBeforeOffset(at, boundaryType, &start, &end)
            : direction > 0
            ? stretch.QAccessibleTextInterface::textAfterOffset(at, boundaryType, &start, &end)
            : stretch.QAccessibleTextInterface::textAtOffset(at, boundaryType, &start, &end);
        const bool cutAtStart = from > 0 && (start < 0 || start < margin);
        const bool cutAtEnd = to < count && (end < 0 || end > (to - from) - margin);
        if (cutAtStart || cutAtEnd)
            continue;
        *startOffset = start < 0 ? start : start + from;
        *endOffset = end < 0 ? end : end + from;
        return found;
    }
}

void notifyTextChanged(MemoEditor* editor, int offset, int removed, const QString& inserted)
{
    if (removed == 0 && inserted.isEmpty())
        return;
    if (removed == 0) {
        QAccessibleTextInsertEvent event(editor, offset, inserted);
        sendOwn(event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(editor, offset, QString(removed, u' '));
        sendOwn(event);
    } else {
        QAccessibleTextUpdateEvent event(editor, offset, QString(removed, u' '), inserted);
        sendOwn(event);
    }
}

void notifyCaretMoved(MemoEditor* editor)
{
    const QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection()) {
        QAccessibleTextSelectionEvent event(
            editor, editor->offsetOf(cursor.selectionStart()), editor->offsetOf(cursor.selectionEnd()));
        event.setCursorPosition(editor->offsetOf(cursor.position()));
        sendOwn(event);
    } else {
        QAccessibleTextCursorEvent event(editor, editor->offsetOf(cursor.position()));
        sendOwn(event);
    }
}

}
