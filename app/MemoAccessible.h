#pragma once

#include <QAccessibleWidget>

class QObject;

namespace app {

class MemoEditor;

/// What a screen reader reads of a field: its text as the field holds it, whatever its joins,
/// with offsets counted in that text and lines that are the rows on the screen. Every answer
/// reads the paragraphs near the offsets it is asked about, and none changes the document.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoEditor* editor);

    /// Qt's accessibility factory: the interface of every MemoEditor.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
        int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    MemoEditor* editor() const;
    void rowAt(int offset, int* startOffset, int* endOffset) const;
    QString itemAt(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset,
        int direction) const;
};

/// What changed in a field's text, in its offsets, and where its caret and selection are now.
/// Qt's own events for the editor count document positions and are not passed on.
void notifyTextChanged(MemoEditor* editor, int offset, int removed, const QString& inserted);
void notifyCaretMoved(MemoEditor* editor);

}
