#pragma once

#include "MemoDocument.h"
#include "MemoInsertions.h"
#include "MemoOffsets.h"

#include <QHash>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <functional>
#include <optional>

class QMenu;

namespace app {

class MemoField;

/// The editor inside a MemoField: Qt's plain-text editor over a document of short paragraphs,
/// with the keys and the mouse made to meet each join as one place in the text.
class MemoEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MemoEditor(MemoField* field);

    MemoField* field() const;

    /// The paragraph's rows at the field's width, laid out now if they were not yet.
    QTextLayout* laidOut(const QTextBlock& block) const;
    /// The offset in the text of a document position, and back.
    int offsetOf(int position) const { return m_offsets.offsetOf(position); }
    int positionOf(int offset) const { return m_offsets.positionOf(offset); }
    int characterCount() const { return m_offsets.characterCount(); }
    void insertAt(QTextCursor& cursor, QStringView text)
    {
        memo::insertText(cursor, memo::withLineFeeds(text.toString()));
    }
    /// Forgets what it knew of the steps in the history, which has just started anew.
    void startHistory();
    /// The menu that a right click opens.
    QMenu* createContextMenu();
    /// Whether joins still wait to be moved to where the field wraps; they move in a step of
    /// their own after an edit, a scroll or a resize.
    bool settling() const { return m_settleTimer.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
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
    class ShownCaret;

    int settled(int position, Landing landing) const;
    void settleCursor();
    void moveCaret(int position, bool keepAnchor);
    // A step of the user's that a key or the menu removed text in: where, in the text; for a
    // character removed by Backspace or Delete, also how many characters the run of them that
    // it ends took in all, and the places of the run's first character and of the one after its
    // last in the order in which they came into the text.
    struct Removal {
        int at;
        int length;
        qint64 first;
        qint64 end;
        bool character;
    };

    bool removeAcrossParagraphs(QKeyEvent* event, QTextCursor& cursor);
    void removeAsAStep(QTextCursor& cursor);
    void removeCharacter(QTextCursor& cursor, bool backward);
    void takeRemoval(int at, int length);
    void keepInsertions();
    int userSteps() const;
    std::optional<Removal> lastRemoval() const;
    static bool forgetsColumn(const QKeyEvent* event);
    qreal columnOf(int position) const;
    void keepColumnIfMovedByRows();
    int rowStep(int position, bool down) const;
    void moveByRow(bool down, bool select);
    // A row of the field: its paragraph, and its place there.
    struct Row {
        QTextBlock block;
        int line;
    };
    int rowOf(int position) const;
    Row rowAt(int row) const;
    bool nextRow(Row& row) const;
    bool previousRow(Row& row) const;
    bool startsLine(const Row& row) const;
    qreal rowStepDown(const Row& row) const;
    qreal distance(int from, int to) const;
    qreal textBottom(const Row& row) const;
    qreal pageTopAbove(int top) const;
    int lineStartRow(int row) const;
    // A row as a line and a row of it.
    struct LineRow {
        int line = 0;
        int row = 0;
    };
    int lineOf(const QTextBlock& block) const;
    QTextBlock lineStart(int line) const;
    LineRow lineRowOf(int row) const;
    int rowOfLine(const LineRow& row) const;
    // The row at the top as Qt's editor would have it over the text, and the fraction of a
    // pixel by which its page's top lies below where that row puts it.
    struct Top {
        int row = 0;
        qreal fracture = 0;
    };
    std::optional<qreal> readTop(const LineRow& row, const Top& top) const;
    qreal pageTop() const;
    void scrollToRow(int row);
    void showCaretFromTop();
    void keepShownTop();
    void showFromShownLine();
    void keepTopInRange();
    void showCaret(Top from);
    void applyTop();
    void keepCaretShown();
    void layOutEdited();
    void moveByPage(bool down, bool select);
    void cut();
    void documentChanged(int position, int removed, int added);
    void scheduleSettling(int fromParagraph);
    void settleJoins();
    void settleShownJoins();
    bool moveShownJoins();
    void afterJoinsMoved();
    bool keepJoinsAtWrapPoints();
    bool moveJoinAfter(const QTextBlock& block);
    void editAside(const std::function<void(QTextCursor&)>& edit);
    void undoStep(bool redo);
    void forgetJoinStepsAbove(int size);

    MemoOffsets m_offsets;
    Landing m_landing = Landing::text;
    bool m_settling = false;
    bool m_movingJoins = false;
    // Whether the last key was Up, Down or a page key, which keep the caret's column, and the
    // column, as a distance from the field's left edge; and whether such a key moves the caret.
    bool m_keepsColumn = false;
    qreal m_column = 0;
    bool m_movingByRows = false;
    // How far below the field's top the caret stood before the first of the page keys pressed
    // in a row, and whether one is moving it.
    qreal m_pageY = 0;
    bool m_pageYKept = false;
    bool m_movingByPage = false;
    // How deep the user's actions that end by showing the caret are nested, and the row at the
    // top before the outermost.
    int m_showing = 0;
    Top m_shownTop;
    LineRow m_shownLine;
    // Where Qt's editor reads the page's top from as it next scrolls, where that is not its top
    // row's.
    std::optional<qreal> m_readTop;
    Top m_top;
    bool m_applyingTop = false;
    bool m_movingTop = false;
    bool m_showAgain = false;
    bool m_showsCaret = false;
    // Where the edits since the rows were last counted changed the document, or -1.
    int m_unlaidFrom = -1;
    int m_unlaidTo = -1;
    // The steps in the undo history that only moved joins, as the history's size before and
    // after each, and the history's size as last seen.
    QList<QPair<int, int>> m_joinSteps;
    int m_historySize = 0;
    // The steps that undo and redo take together with the step before them, and the pastes of
    // several steps, as the history's size after each; the text offset where a paste, a
    // character typed over a selection or typed characters ended, while a character typed there
    // would join their step; and whether a step was just added.
    QList<int> m_mergedSteps;
    QList<int> m_pasteSteps;
    // The removals, as the history's size after each, and those of them that continue a run of
    // Backspace and Delete, as the history's size before and after each.
    QHash<int, Removal> m_removals;
    QList<QPair<int, int>> m_runSteps;
    // Where the text's characters came in from, and what that was after each of the user's
    // last steps, as the history's size after each; whether an edit tells that itself, where
    // the document's account would take in more; whether undo or redo is under way.
    MemoInsertions m_insertions;
    QHash<int, MemoInsertions> m_insertionsAfter;
    bool m_exactEdit = false;
    bool m_stepping = false;
    int m_typingJoinsAt = -1;
    bool m_stepAdded = false;
    // Whether Qt's editor is putting in a typed character, or the line separator of Shift+Enter.
    bool m_typing = false;
    // The joins move after the edit that displaced them, the shown ones first, then the rest
    // from the first paragraph not yet looked at, a few at a time.
    QTimer m_settleTimer;
    int m_unsettledFrom = 0;
};

}
