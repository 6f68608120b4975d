#pragma once

#include <QString>
#include <QTextLayout>

#include <optional>
#include <utility>

class QTextBlock;
class QTextCursor;
class QTextDocument;

/// The document of a text field that holds a long line as a chain of paragraphs: each paragraph
/// after a line's first is marked as continuing it, and the mark is no text. Positions are the
/// document's, where each join takes a place; offsets are the text's, where it takes none.
namespace app::memo {

/// About the longest paragraph the field lays out at once: a key in it costs a few milliseconds,
/// whatever the scripts it mixes.
inline constexpr int paragraphLength = 1024;

bool continuesItsLine(const QTextBlock& block);
/// Whether a position is the end of a paragraph that the next one continues: the same place in
/// the text as the next paragraph's start.
bool atJoin(const QTextBlock& block, int position);
/// Ends the cursor's paragraph and starts the next one at the cursor, as a line break when
/// `continues` is false.
void startParagraph(QTextCursor& cursor, bool continues);
/// Removes the cursor's selection. The paragraph that the removal leaves keeps the mark of the one
/// where the selection began, so the line break or join before it stays.
void removeSelection(QTextCursor& cursor);
/// Inserts a text whose lines are separated by LF at the cursor, replacing its selection, as one
/// step to undo, long lines in paragraphs of about paragraphLength characters.
/// A paste goes in as Qt's editor pastes, so that undo and its history treat it as Qt's do; an
/// append, at the document's end, puts the paragraphs of a long line in at once.
enum class Insertion { text, paste, append };
void insertText(QTextCursor& cursor, QStringView text, Insertion insertion = Insertion::text);
/// Text from elsewhere with its line breaks as LF.
QString withLineFeeds(QString text);
/// The text between two positions, lines separated by LF.
QString textBetween(const QTextDocument* document, int start, int end);
/// Where a step of one character or one word from a position leads, by Qt's rules, across joins.
int stepFrom(const QTextDocument* document, int position, bool forward, QTextLayout::CursorMode mode);
/// The start and end positions of the word at a position, read across joins.
std::optional<std::pair<int, int>> wordAt(const QTextDocument* document, int position);

}
