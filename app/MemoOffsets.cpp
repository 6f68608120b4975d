/*
 * Maps document positions to text offsets and back by binary search over two parallel arrays with
 * an entry per paragraph. A join takes up a document position but no text, so an offset is the
 * position less the joins counted up to its paragraph. Every edit has to reach update(), as
 * lookups read only the arrays and the stored end.
 */
#include "MemoOffsets.h"

#include "MemoDocument.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace app {

MemoOffsets::MemoOffsets(const QTextDocument* document) : m_document(document) { readFrom(0); }

int MemoOffsets::paragraphAt(int position) const
{
    return int(std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin()) - 1;
}

void MemoOffsets::update(int position, int removed, int added)
{
    const int paragraph = std::max(paragraphAt(position), 0);
    // The arrays still describe the document before the change, so this bounds the removed part,
    // while the block found next bounds the added one.
    const int oldEnd = paragraph + 1 < int(m_starts.size()) ? m_starts[paragraph + 1] - 1 : m_end;
    const QTextBlock block = m_document->findBlock(position);
    const bool sameParagraphs = position + removed <= oldEnd && block.blockNumber() == paragraph
        && position + added < block.position() + block.length()
        && m_document->blockCount() == int(m_starts.size());
    if (!sameParagraphs) {
        readFrom(paragraph);
        return;
    }
    for (auto start = m_starts.begin() + paragraph + 1; start != m_starts.end(); ++start)
        *start += added - removed;
    m_end += added - removed;
}

// The first paragraph never continues a line, whatever its mark says.
void MemoOffsets::readFrom(int paragraph)
{
    m_starts.resize(paragraph);
    m_joins.resize(paragraph);
    // Entries before the paragraph stay valid, so the count resumes from the last one kept.
    int joins = paragraph > 0 ? m_joins[paragraph - 1] : 0;
    for (QTextBlock block = m_document->findBlockByNumber(paragraph); block.isValid(); block = block.next()) {
        joins += block.blockNumber() > 0 && memo::continuesItsLine(block);
        m_starts.push_back(block.position());
        m_joins.push_back(joins);
    }
    m_end = m_document->characterCount() - 1;
}

int MemoOffsets::offsetOf(int position) const
{
    position = std::clamp(position, 0, m_end);
    return position - m_joins[std::max(paragraphAt(position), 0)];
}

int MemoOffsets::positionOf(int offset) const
{
    // The last paragraph that starts at or before the offset in the text.
    int low = 0;
    int high = int(m_starts.size());
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (m_starts[middle] - m_joins[middle] <= offset)
            low = middle;
        else
            high = middle;
    }
    const int paragraphEnd = low + 1 < int(m_starts.size()) ? m_starts[low + 1] - 1 : m_end;
    // With starts 0 and 101 and the second paragraph a join, positions 100 and 101 both have
    // offset 100, and offset 100 comes back as 101.
    return std::clamp(m_starts[low] + offset - (m_starts[low] - m_joins[low]), m_starts[low], paragraphEnd);
}

}
