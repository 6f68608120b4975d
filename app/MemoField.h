#pragma once

#include <QPlainTextEdit>

class QTextCursor;

/// A multi-line text field that stays quick with lines of millions of characters.
///
/// Qt lays out and shapes a paragraph as a whole, on every change to it and on every paint of
/// the cursor, so a line of 16 million characters costs seconds for each key. The field keeps
/// each paragraph of its document at most `blockLength` characters long: a longer line is held as
/// a chain of paragraphs, each after the first marked as continuing the line before it. The marks
/// are not text: the field's text, its copies and its drags join such paragraphs without a line
/// break, so they hold exactly what was typed, pasted or appended.
class MemoField : public QPlainTextEdit {
public:
    /// The longest paragraph the field lays out at once: a key in it costs a few milliseconds.
    static constexpr int blockLength = 16384;

    explicit MemoField(QWidget* parent = nullptr);

    /// The field's whole text, lines separated by LF.
    QString text() const;
    /// Replaces the field's text.
    void setText(const QString& text);
    /// Adds a text at the end, which may continue the last line.
    void appendText(QStringView text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QString textBetween(int start, int end) const;
};
