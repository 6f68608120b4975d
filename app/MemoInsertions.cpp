/*
 * Keeps the text as consecutive stretches whose lengths add up to its own, each with the order
 * number of its first character. Edits first split stretches at their borders, so they add or drop
 * whole ones. Order numbers only grow: neither a removal nor a reset frees them for reuse.
 */
#include "MemoInsertions.h"

namespace app {

void MemoInsertions::reset(int length)
{
    m_stretches.clear();
    if (length > 0)
        m_stretches.append({ length, m_next });
    m_next += length;
}

qsizetype MemoInsertions::splitAt(int offset)
{
    int start = 0;
    for (qsizetype at = 0; at < m_stretches.size(); ++at) {
        const Stretch stretch = m_stretches[at];
        if (offset == start)
            return at;
        if (offset < start + stretch.length) {
            // Splitting { 5, 10 } at 2 leaves { 2, 10 } and { 3, 12 }, so each character keeps its
            // number.
            const int before = offset - start;
            m_stretches[at].length = before;
            m_stretches.insert(at + 1, { stretch.length - before, stretch.first + before });
            return at + 1;
        }
        start += stretch.length;
    }
    return m_stretches.size();
}

void MemoInsertions::insert(int offset, int length)
{
    if (length <= 0)
        return;
    const qsizetype at = splitAt(offset);
    // Characters that follow the last ones that came in, right after them, continue their stretch.
    if (at > 0 && m_stretches[at - 1].first + m_stretches[at - 1].length == m_next)
        m_stretches[at - 1].length += length;
    else
        m_stretches.insert(at, { length, m_next });
    m_next += length;
}

void MemoInsertions::remove(int offset, int length)
{
    if (length <= 0)
        return;
    // The start is split first: the second split lies further on, so it cannot shift this index.
    const qsizetype from = splitAt(offset);
    const qsizetype to = splitAt(offset + length);
    m_stretches.remove(from, to - from);
}

qint64 MemoInsertions::orderAt(int offset) const
{
    int start = 0;
    for (const Stretch& stretch : m_stretches) {
        if (offset < start + stretch.length)
            return offset >= start ? stretch.first + (offset - start) : -1;
        start += stretch.length;
    }
    return -1;
}

}
