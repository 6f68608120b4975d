#include "MemoAccessible.h"

#include "MemoEditor.h"
#include "MemoField.h"

#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace app {

using namespace memo;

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
        void addSelection(int startOffset, int endOffset) override
        {
            setSelection(0, startOffset, endOffset);
        }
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
            return QRect(editor()->viewport()->mapToGlobal(caret.topLeft()),
                QSize(std::max(width, 1), caret.height()));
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
                return QAccessibleTextInterface::textBeforeOffset(
                    offset, boundaryType, startOffset, endOffset);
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
                return QAccessibleTextInterface::textAfterOffset(
                    offset, boundaryType, startOffset, endOffset);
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

}

QAccessibleInterface* accessibleMemo(const QString& className, QObject* object)
{
    if (className == QLatin1String("QPlainTextEdit") && object && qobject_cast<MemoField*>(object->parent()))
        return new MemoAccessible(static_cast<MemoEditor*>(object));
    return nullptr;
}

}
