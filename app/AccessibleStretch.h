#pragma once

#include <QAccessible>
#include <QString>

namespace app {

/// A text held whole, to which Qt's own rules for characters, words and sentences are put: they
/// read all of the text they are given, which in a field may be millions of characters, so the
/// field gives them a stretch around the offset asked about.
class AccessibleStretch : public QAccessibleTextInterface {
public:
    explicit AccessibleStretch(QString text) : m_text(std::move(text)) { }

    QString text(int startOffset, int endOffset) const override
    {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(m_text.size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString m_text;
};

}
