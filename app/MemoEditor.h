#pragma once

#include "MemoDocument.h"

#include <QPlainTextEdit>

#include <functional>

namespace app {

class MemoField;

/// The editor inside a MemoField: Qt's plain-text editor over a document of short paragraphs,
/// with the keys and the mouse made to meet each join as one place in the text.
class MemoEditor : public QPlainTextEdit {
public:
    explicit MemoEditor(MemoField* field);

    MemoField* field() const;

    /// The paragraph's rows at the field's width, laid out now if they were not yet.
    QTextLayout* laidOut(const QTextBlock& block);
    /// The offset in the text of a document position, and back.
    int offsetOf(int position) const { return memo::offsetOf(document(), position); }
    int positionOf(int offset) const { return memo::positionOf(document(), offset); }
    void insertAt(QTextCursor& cursor, QStringView text)
    {
        memo::insertText(cursor, memo::withLineFeeds(text.toString()));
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
    void contextMenuEvent(QContextMenuEvent* event) override;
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
    void undoStep(bool redo);
    void forgetJoinStepsAbove(int size);

    Landing m_landing = Landing::text;
    bool m_settling = false;
    bool m_movingJoins = false;
    // The steps in the undo history that only moved joins, as the history's size before and
    // after each, and the history's size as last seen.
    QList<QPair<int, int>> m_joinSteps;
    int m_historySize = 0;
};

}
