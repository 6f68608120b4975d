#pragma once

#include "MemoDocument.h"

#include <QWidget>

namespace app {

class MemoEditor;

/// A multi-line text field that holds one text, whatever its lines, and stays quick with lines of
/// millions of characters.
///
/// Qt lays out and shapes a paragraph as a whole, on every change to it, at a cost that grows
/// faster than the paragraph: a key in a line of 16,384 characters of mixed scripts costs half a
/// second. The field's editor therefore holds a long line as a chain of paragraphs of about
/// `memo::paragraphLength` characters, each after the first marked as continuing the line. The
/// joins are not text and do not show: a join on the screen lies where the field wraps the line anyway,
/// and the keys, the mouse, copies, drags and screen readers all meet the line as one. Callers
/// see only the text: the editor and its document stay inside.
class MemoField : public QWidget {
    Q_OBJECT

public:
    explicit MemoField(QWidget* parent = nullptr);

    /// The field's whole text, lines separated by LF.
    QString text() const;
    /// Replaces the field's text; the new text starts a new history to undo.
    void setText(const QString& text);
    /// Adds a text at the end, which may continue the last line.
    void appendText(QStringView text);
    /// Whether edits are kept to undo; turning it on starts an empty history.
    void setUndoEnabled(bool enabled);

    /// Positions are offsets in text(): the number of characters before them.
    int cursorPosition() const;
    /// The number of characters in text(), without reading it.
    int length() const;
    void setCursorPosition(int position);
    /// Selects from `anchor` to `position`, where the caret ends.
    void select(int anchor, int position);
    void selectAll();
    QString selectedText() const;

protected:
    // Keys sent to the field itself, as tests and benchmarks send them, go to its editor, where
    // the keyboard focus is.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void forward(QKeyEvent* event);

    MemoEditor* m_editor;
    bool m_forwarding = false;
};

}
