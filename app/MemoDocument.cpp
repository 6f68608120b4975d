#include "MemoDocument.h"

#include "carrier/TextCodec.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace app::memo {

namespace {

    // Marks a paragraph that continues the line of the paragraph before it.
    constexpr int continuesLine = QTextFormat::UserProperty;

}

bool continuesItsLine(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(continuesLine);
}

// Whether a document position is the end of a paragraph that the next one continues: the same
// place in the text as the next paragraph's start.
bool atJoin(const QTextBlock& block, int position)
{
    return position == block.position() + block.length() - 1 && continuesItsLine(block.next());
}

namespace {

    QTextBlockFormat withMark(QTextBlockFormat format, bool continues)
    {
        if (continues)
            format.setProperty(continuesLine, true);
        else
            format.clearProperty(continuesLine);
        return format;
    }

}

// Qt's own removal keeps the mark of the last paragraph it touches when it starts at a paragraph's
// start; the paragraph's own mark is the one that says what comes before it.
void removeSelection(QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return;
    const QTextDocument* document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const bool continues = first.blockNumber() > 0 && continuesItsLine(first);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // After the removal, so that undo, which takes the steps back in turn, ends with the removal
    // and leaves the caret where Qt's editor leaves it.
    if (continuesItsLine(cursor.block()) != continues)
        cursor.setBlockFormat(withMark(cursor.blockFormat(), continues));
    cursor.endEditBlock();
}

// Ends the cursor's paragraph and starts the next one at the cursor, as a line break when
// `continues` is false.
void startParagraph(QTextCursor& cursor, bool continues)
{
    cursor.insertBlock(withMark(cursor.blockFormat(), continues), cursor.charFormat());
}

namespace {

    // How many of a line's first `wanted` characters go into one paragraph: a join never falls inside
    // a grapheme cluster, and where a space lies shortly before, it falls after the space, between
    // two words.
    qsizetype chunkLength(QStringView line, qsizetype wanted)
    {
        if (wanted >= line.size())
            return line.size();
        constexpr qsizetype lookBack = 64;
        for (qsizetype at = wanted; at > std::max<qsizetype>(wanted - lookBack, 0); --at) {
            if (line[at - 1].isSpace() && !line[at].isSpace())
                return at;
        }
        const qsizetype from = std::max<qsizetype>(wanted - lookBack, 0);
        const QStringView near = line.sliced(from, std::min<qsizetype>(line.size() - from, 2 * lookBack));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, near.data(), int(near.size()));
        graphemes.setPosition(int(wanted - from));
        if (graphemes.isAtBoundary())
            return wanted;
        const qsizetype before = graphemes.toPreviousBoundary();
        return before > 0 ? from + before : wanted;
    }

    // The rest of a line at the document's end, once its last paragraph is full: every paragraph
    // that it fills continues the line, so they go in with one insertion, joined by paragraph
    // separators, which the new paragraphs take the cursor's paragraph format for. That is much
    // quicker than a paragraph at a time.
    void appendLineRest(QTextCursor& cursor, QStringView line)
    {
        startParagraph(cursor, true);
        QString paragraphs;
        paragraphs.reserve(line.size() + line.size() / paragraphLength + 1);
        while (!line.isEmpty()) {
            const qsizetype count = std::max<qsizetype>(chunkLength(line, paragraphLength), 1);
            if (!paragraphs.isEmpty())
                paragraphs += QChar::ParagraphSeparator;
            paragraphs += line.first(count);
            line = line.sliced(count);
        }
        cursor.insertText(paragraphs);
    }

    // A line's characters at the cursor, in paragraphs of about paragraphLength characters. A paragraph
    // that is full, with what followed the cursor in it, gets a paragraph of its own for the new
    // characters.
    void insertLine(QTextCursor& cursor, QStringView line, bool& asFragment, bool atEnd)
    {
        while (!line.isEmpty()) {
            qsizetype room = paragraphLength - (cursor.block().length() - 1);
            if (room <= 0 && atEnd) {
                appendLineRest(cursor, line);
                return;
            }
            if (room <= 0 && asFragment) {
                room = 1;
            } else if (room <= 0) {
                startParagraph(cursor, true);
                if (cursor.block().length() > 1) {
                    startParagraph(cursor, true);
                    cursor.movePosition(QTextCursor::PreviousBlock);
                }
                room = paragraphLength;
            }
            const qsizetype count = std::max<qsizetype>(chunkLength(line, room), 1);
            if (asFragment)
                cursor.insertFragment(QTextDocumentFragment::fromPlainText(line.first(count).toString()));
            else
                cursor.insertText(line.first(count).toString());
            asFragment = false;
            line = line.sliced(count);
        }
    }

    // The length of the longest start of `text` made of whole lines, each short enough for one
    // paragraph; the whole text when every line is.
    qsizetype shortLines(QStringView text)
    {
        qsizetype length = 0;
        for (qsizetype at = 0;;) {
            const qsizetype lineBreak = text.indexOf(u'\n', at);
            const qsizetype end = lineBreak < 0 ? text.size() : lineBreak;
            if (end - at > paragraphLength)
                return length;
            if (lineBreak < 0)
                return text.size();
            length = lineBreak + 1;
            at = lineBreak + 1;
        }
    }

}

// Inserts a text whose lines are separated by LF at the cursor, replacing its selection, as one
// step to undo. Lines that fit a paragraph go in with one insertion, which is much quicker than
// one a line; the paragraph they start in is a line's first, so Qt's new paragraphs are too.
void insertText(QTextCursor& cursor, QStringView text, Insertion insertion)
{
    // A few characters that fit the paragraph go in as Qt's editor pastes them, one insertion that
    // Qt's history joins with the typing after it.
    const bool paste = insertion == Insertion::paste;
    if (paste && !cursor.hasSelection() && !text.contains(u'\n')
        && cursor.block().length() - 1 + text.size() <= paragraphLength) {
        cursor.insertFragment(QTextDocumentFragment::fromPlainText(text.toString()));
        return;
    }
    cursor.beginEditBlock();
    removeSelection(cursor);
    // The first characters go in as Qt pastes them, so that undo leaves the caret where it
    // leaves it after a paste in Qt's editor.
    bool asFragment = paste;
    const bool atEnd = insertion == Insertion::append;
    for (;;) {
        const qsizetype lineBreak = text.indexOf(u'\n');
        insertLine(cursor, text.first(lineBreak < 0 ? text.size() : lineBreak), asFragment, atEnd);
        if (lineBreak < 0)
            break;
        startParagraph(cursor, false);
        text = text.sliced(lineBreak + 1);
        const qsizetype length = shortLines(text);
        if (length == text.size()) {
            cursor.insertText(text.toString());
            break;
        }
        if (length > 0) {
            cursor.insertText(text.first(length - 1).toString());
            text = text.sliced(length - 1);
        }
    }
    cursor.endEditBlock();
}

// Text from elsewhere with its line breaks as LF, by the text codec's rule: in a field a CR on its
// own is a line break too. Qt's paragraph separator, which a selection of several paragraphs
// holds, is one as well. Most texts have no CR, and pass without a copy.
QString withLineFeeds(QString text)
{
    if (text.contains(u'\r')) {
        std::string utf8 = text.toStdString();
        bool afterCarriageReturn = false;
        carrier::toViewLineBreaks(utf8, carrier::LoneCarriageReturn::lineBreak, afterCarriageReturn);
        text = QString::fromStdString(utf8);
    }
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The characters between two document positions: a paragraph that continues a line follows the
// one before it directly, any other paragraph after a line break. A line break typed with Shift
// is one too.
QString textBetween(const QTextDocument* document, int start, int end)
{
    QString text;
    text.reserve(std::max(end - start, 0));
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > start && !continuesItsLine(block))
            text += u'\n';
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        if (to > from)
            text += QStringView(block.text()).sliced(from, to - from);
    }
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

namespace {

    // The paragraphs around a document position, as the field's text, with the document position of
    // each paragraph's first character, so that places found in the text map back.
    class Stretch {
    public:
        Stretch(const QTextDocument* document, int position, int reach)
        {
            QTextBlock first = document->findBlock(position);
            QTextBlock last = first;
            for (int before = position - first.position(); before < reach && first.previous().isValid();
                 before += first.length())
                first = first.previous();
            for (int after = last.position() + last.length() - 1 - position;
                 after < reach && last.next().isValid(); after += last.length())
                last = last.next();
            m_reachesStart = !first.previous().isValid();
            m_reachesEnd = !last.next().isValid();
            for (QTextBlock block = first;; block = block.next()) {
                if (block != first && !continuesItsLine(block))
                    m_text += u'\n';
                m_starts.append({ int(m_text.size()), block.position() });
                m_text += block.text();
                if (block == last)
                    break;
            }
        }

        const QString& text() const { return m_text; }
        bool reachesStart() const { return m_reachesStart; }
        bool reachesEnd() const { return m_reachesEnd; }

        int indexOf(int position) const
        {
            auto start = std::prev(std::upper_bound(m_starts.begin(), m_starts.end(), position,
                [](int at, const QPair<int, int>& block) { return at < block.second; }));
            return start->first + (position - start->second);
        }

        // A join's index maps to the later paragraph's start.
        int positionOf(int index) const
        {
            auto start = std::prev(std::upper_bound(m_starts.begin(), m_starts.end(), index,
                [](int at, const QPair<int, int>& block) { return at < block.first; }));
            return start->second + (index - start->first);
        }

    private:
        QString m_text;
        QList<QPair<int, int>> m_starts;
        bool m_reachesStart = false;
        bool m_reachesEnd = false;
    };

}

// Where a step of one character or one word from a document position leads, by Qt's own rules
// for both, read across joins. A word step stops at a line's end and start, as Qt's does at a
// paragraph's.
int stepFrom(const QTextDocument* document, int position, bool forward, QTextLayout::CursorMode mode)
{
    for (int reach = 64;; reach *= 4) {
        const Stretch stretch(document, position, reach);
        const QString& text = stretch.text();
        const int at = stretch.indexOf(position);
        if (mode == QTextLayout::SkipWords && forward && at < text.size() && text[at] == u'\n')
            return stretch.positionOf(at + 1);
        if (mode == QTextLayout::SkipWords && !forward && at > 0 && text[at - 1] == u'\n')
            return stretch.positionOf(at - 1);
        const QTextLayout layout(text);
        int to = forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode);
        const bool atEdge
            = forward ? to >= text.size() && !stretch.reachesEnd() : to <= 0 && !stretch.reachesStart();
        if (atEdge)
            continue;
        if (mode == QTextLayout::SkipWords) {
            if (forward) {
                const qsizetype lineBreak = text.indexOf(u'\n', at);
                if (lineBreak >= 0 && lineBreak < to)
                    to = int(lineBreak);
            } else if (at > 0) {
                // lastIndexOf counts a negative start from the end.
                const qsizetype lineBreak = text.lastIndexOf(u'\n', at - 1);
                if (lineBreak >= to)
                    to = int(lineBreak) + 1;
            }
        }
        return stretch.positionOf(to);
    }
}

// The word at a document position, read across joins: its start and end positions, or nothing
// where no word is.
std::optional<std::pair<int, int>> wordAt(const QTextDocument* document, int position)
{
    for (int reach = 64;; reach *= 4) {
        const Stretch stretch(document, position, reach);
        const QString& text = stretch.text();
        const int at = stretch.indexOf(position);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
        words.setPosition(at);
        const qsizetype start = words.isAtBoundary() ? at : words.toPreviousBoundary();
        words.setPosition(int(start));
        const qsizetype end = words.toNextBoundary();
        if ((start <= 0 && !stretch.reachesStart()) || (end >= text.size() && !stretch.reachesEnd()))
            continue;
        if (start < 0 || end <= start || text.sliced(start, end - start).trimmed().isEmpty())
            return std::nullopt;
        return std::pair(stretch.positionOf(int(start)), stretch.positionOf(int(end)));
    }
}

}
