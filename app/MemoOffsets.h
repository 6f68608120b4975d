#pragma once

#include <QObject>

#include <vector>

class QTextDocument;

namespace app {

/// Where the paragraphs of a field's document start, and how many joins lie before each, kept
/// up to date with every change, so that a text offset and a document position map to each
/// other without a walk over the paragraphs: a screen reader asks for them many times a second.
class MemoOffsets {
public:
    explicit MemoOffsets(const QTextDocument* document);

    /// Brings the index up to date after the document changed as its contentsChange says. A
    /// change inside one paragraph only moves the later starts; one that adds or removes a
    /// paragraph, or changes a mark, reads the paragraphs from the changed one on.
    void update(int position, int removed, int added);

    /// The offset in the text of a document position, and back; the offset of a join maps to the
    /// start of the paragraph after it.
    int offsetOf(int position) const;
    int positionOf(int offset) const;
    /// The length of the text.
    int characterCount() const { return offsetOf(m_end); }

private:
    int paragraphAt(int position) const;
    void readFrom(int paragraph);

    const QTextDocument* m_document;
    // For each paragraph, its first position and the joins up to and including its own.
    std::vector<int> m_starts;
    std::vector<int> m_joins;
    // The position after the text's last character.
    int m_end = 0;
};

}
