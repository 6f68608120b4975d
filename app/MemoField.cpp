/*
 * Presents the editor to callers as plain text and offsets into it. A new text goes through
 * withLineFeeds and then the same append path that callers can use. Caret and selection calls go
 * through the editor's offset index, from document positions when reading and to them when
 * setting.
 */
#include "MemoField.h"

#include "MemoAccessible.h"
#include "MemoEditor.h"
#include "TextControlFont.h"
#include "TiledStyle.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace app {

using namespace memo;

namespace {

    // The editor's first documents are laid out in the field's font, not the application's.
    MemoEditor* makeEditor(MemoField* field)
    {
        // The guard has to outlive the constructor call below, since it sets the font only on
        // documents made while it exists.
        const TextControlFont font(field->font());
        return new MemoEditor(field);
    }

}

MemoField::MemoField(QWidget* parent) : QWidget(parent), m_editor(makeEditor(this))
{
    // The static initialiser runs once per process, so later fields do not install the
    // accessibility factory again.
    static const bool prepared = [] {
        QAccessible::installFactory(MemoAccessible::create);
        return true;
    }();
    Q_UNUSED(prepared);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    TiledStyle::paintInTiles(m_editor->verticalScrollBar());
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
    // Turning undo off keeps the append from being recorded as a step; restoring the saved value
    // leaves a field without undo as it was.
    const bool undo = document->isUndoRedoEnabled();
    m_editor->setPlainText(QString());
    document->setUndoRedoEnabled(false);
    appendText(withLineFeeds(text));
    document->setUndoRedoEnabled(undo);
    m_editor->startHistory();
}

void MemoField::appendText(QStringView text)
{
    QTextCursor end(m_editor->document());
    end.movePosition(QTextCursor::End);
    insertText(end, text, Insertion::append);
}

void MemoField::setUndoEnabled(bool enabled)
{
    m_editor->document()->setUndoRedoEnabled(enabled);
    m_editor->startHistory();
}

int MemoField::length() const { return m_editor->characterCount(); }

int MemoField::cursorPosition() const { return m_editor->offsetOf(m_editor->textCursor().position()); }

void MemoField::setCursorPosition(int position) { select(position, position); }

void MemoField::select(int anchor, int position)
{
    QTextCursor cursor = m_editor->textCursor();
    // positionOf clamps, so an offset outside the text lands on its nearest end. An anchor greater
    // than the position leaves the caret at the selection's front.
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
    // True while the editor handles the key; without this check a key it ignores would be sent
    // back to it endlessly.
    if (m_forwarding) {
        event->ignore();
        return;
    }
    m_forwarding = true;
    QCoreApplication::sendEvent(m_editor, event);
    m_forwarding = false;
}

}
