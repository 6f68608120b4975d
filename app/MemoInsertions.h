#pragma once

#include <QList>

namespace app {

/// Where each character of a field's text stands in the order in which characters came into
/// it, as a run of offsets after each other for each stretch that came in at once. Qt's history
/// joins two removals into one step to undo only where the characters removed lie so in the
/// store it keeps them in, which is in that order: a plain editor's text, from where it was set,
/// typing in a row and a paste each come in as one stretch.
class MemoInsertions {
public:
    /// A text of `length` characters that came in at once.
    void reset(int length);
    void insert(int offset, int length);
    void remove(int offset, int length);
    /// The place of the character at an offset in the order, or -1 past the text's end.
    qint64 orderAt(int offset) const;

private:
    struct Stretch {
        int length;
        qint64 first;
    };

    // Splits the stretches at an offset, and says where the one from it starts in the list.
    qsizetype splitAt(int offset);

    QList<Stretch> m_stretches;
    qint64 m_next = 0;
};

}
