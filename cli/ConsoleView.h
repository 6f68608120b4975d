#pragma once

#include "CharacterPairs.h"
#include "OutputBytes.h"
#include "OutputPrinter.h"
#include "carrier/CommandView.h"
#include "pacing/FrameThrottle.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace cli {

/// Prints a notice on a line of its own on standard error, made safe for a terminal.
void tellOnStandardError(const std::string& notice);
/// A failure, after the program's name on one line, as Unix tools report one.
void tellFailure(const std::string& message);

/// The command-line program's view: the source text comes from a file or standard input, the
/// output is collected for standard output or printed there as it grows, and progress is drawn
/// on standard error when that is a terminal: erased with ESC [ K, or on a terminal that TERM
/// does not name or names "dumb" by spaces, with no escape sequence.
class ConsoleView final : public carrier::CommandView {
public:
    /// What the output makes of the carrier's line breaks.
    enum class LineBreaks {
        /// Bytes as the characters give them.
        asStored,
        /// As a terminal breaks lines: every CR LF becomes LF, and a CR on its own stays, since it
        /// returns the cursor there.
        terminal,
    };

    ConsoleView(std::string source, bool showProgress, LineBreaks lineBreaks = LineBreaks::asStored);

    std::string sourceText() const override { return m_source; }
    /// The text the view was made with; an encode of the longest text holds it once.
    std::string takeSourceText() override { return std::move(m_source); }
    void clearOutput() override
    {
        m_output.clear();
        m_afterCarriageReturn = false;
        m_pairs.reset();
    }
    /// A character's text, which holds a line break's byte only as a character of its own.
    void appendOutput(std::string_view text) override;
    /// The command-line program prints the text alone, not its length.
    void showLength(std::int32_t) override { }
    void setProgressRange(std::int32_t maximum) override;
    void setProgressPosition(std::int32_t position) override { m_position = position; }
    void repaint() override
    {
        if (m_showProgress && m_throttle.clockCheckDue())
            repaintIfDue();
    }
    /// A window's characters go into the output in one loop, and are counted towards the next
    /// look at the progress line at once.
    void showCharacters(std::int32_t first, std::span<const std::uint8_t> bytes,
        const carrier::CharacterTexts& texts) override;
    /// The terminal's progress line shows the command is alive; a quiet step needs nothing more.
    void beforeQuietStep(std::uint64_t) override { }
    /// On standard error.
    void tellNote(const std::string& note) override { tellOnStandardError(note); }
    /// On standard error, where that is a terminal.
    void tellWaiting(const std::string& notice) override
    {
        if (m_showProgress)
            tellOnStandardError(notice);
    }

    /// Erases the progress line, if one was drawn.
    void finishProgress();

    /// From now on the output is printed on fd as it grows, rather than held whole, from a few
    /// pieces of memory in turn by threads of their own while the command goes on: for a decode
    /// that nothing but a read error can stop half-way. The printer starts with the first output;
    /// a long text's characters are then turned into UTF-8 by its threads too. A piece holds at
    /// least twice the four bytes a character of the longest window of characters shown.
    void printOutputTo(int fd, std::size_t pieceSize = OutputPrinter::defaultPieceSize)
    {
        m_printTo = fd;
        m_printedPieceSize = pieceSize;
    }
    /// Prints the rest of the output that is printed as it grows, and waits until all of it is
    /// printed; throws where it could not be written. Nothing where the output is held.
    void finishPrinting();
    /// The output held and not yet printed.
    std::string_view output() const { return m_storedBytes ? std::string_view() : m_output.text(); }

private:
    void repaintIfDue();
    void drawProgress();
    // Starts printing on the descriptor that printOutputTo gave, where it is still to start; the
    // texts are those of a window of characters that the view turns in one loop, if any.
    void startPrinting(const carrier::CharacterTexts* texts);
    const CharacterPairs& pairsOf(const carrier::CharacterTexts& texts);

    std::string m_source;
    OutputBytes m_output;
    bool m_terminalLineBreaks;
    bool m_afterCarriageReturn = false;
    // A long decode's pairs of characters, made at its first window, which the printer's
    // threads may use until they are done.
    std::shared_ptr<const CharacterPairs> m_pairs;
    int m_printTo = -1;
    std::size_t m_printedPieceSize = 0;
    // The output holds the stored bytes, which the printer's threads turn into the text.
    bool m_storedBytes = false;
    std::int32_t m_maximum = 0;
    std::int32_t m_position = 0;
    bool m_showProgress;
    bool m_eraseWithEscape;
    bool m_drawn = false;
    int m_drawnWidth = 0;
    pacing::FrameThrottle m_throttle;
};

}
