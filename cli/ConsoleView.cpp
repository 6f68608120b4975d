#include "ConsoleView.h"

#include "CliMessages.h"
#include "base/Error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace cli {

namespace {
    // The bar is looked at once in this many characters: a text shorter than that is done before
    // a bar would help, and reading the clock after every character would cost more than the
    // work itself.
    constexpr std::int32_t charactersBetweenBarChecks = 4096;
    constexpr auto drawInterval = std::chrono::milliseconds(100);
    constexpr int barWidth = 40;
    // A decode of this many characters turns them into UTF-8 two at a time, with a table of 1 MiB
    // that takes a fraction of a millisecond to make.
    constexpr std::int32_t charactersForPairs = std::int32_t(1) << 20;
    // The threads that turn a long printed text into UTF-8, beside the command's thread, which
    // reads it, and the thread that reads ahead.
    constexpr std::size_t convertingThreads = 2;

    // A terminal that TERM names, other than "dumb", takes the escape sequence that erases a line;
    // to one that TERM does not name, none is sent.
    bool terminalTakesEscapes()
    {
        const char* term = std::getenv("TERM");
        return term && *term && std::string_view(term) != "dumb";
    }
}

void tellOnStandardError(const std::string& notice)
{
    std::fprintf(stderr, "%s\n", base::printableMessage(notice).c_str());
}

void tellFailure(const std::string& message)
{
    std::fprintf(stderr, "talvika-cli: %s\n", messages::onOneLine(message).c_str());
}

ConsoleView::ConsoleView(std::string source, bool showProgress, LineBreaks lineBreaks)
    : m_source(std::move(source))
    , m_terminalLineBreaks(lineBreaks == LineBreaks::terminal)
    , m_showProgress(showProgress)
    , m_eraseWithEscape(showProgress && terminalTakesEscapes())
{
}

void ConsoleView::appendOutput(std::string_view text)
{
    if (m_printTo >= 0)
        startPrinting(nullptr);
    if (m_storedBytes)
        throw std::logic_error("A text appended to the stored bytes of a printed decode");
    if (text.empty())
        return;
    // A CR LF's CR gives way to its LF.
    if (m_afterCarriageReturn && text.front() == '\n')
        m_output.dropLast();
    m_output.append(text);
    m_afterCarriageReturn = m_terminalLineBreaks && text.back() == '\r';
}

void ConsoleView::showCharacters(
    std::int32_t first, std::span<const std::uint8_t> bytes, const carrier::CharacterTexts& texts)
{
    constexpr std::uint8_t carriageReturn = '\r';
    constexpr std::uint8_t lineFeed = '\n';
    if (texts.longest() > 4 || texts[carriageReturn] != "\r" || texts[lineFeed] != "\n") {
        CommandView::showCharacters(first, bytes, texts);
        return;
    }
    if (m_printTo >= 0)
        startPrinting(&texts);
    if (m_storedBytes) {
        std::memcpy(m_output.room(bytes.size()), bytes.data(), bytes.size());
        m_output.grew(bytes.size());
    } else {
        // Four bytes are copied for every character, its text and zeros after it, and the output
        // moves on by the text's length, so that no branch depends on the length, which a mixed
        // text changes from one character to the next; the next character overwrites the zeros.
        // An LF after a CR takes the CR's place in the same way, also where the CR ended the last
        // window.
        char* const start = m_output.room(4 * bytes.size());
        char* out = start;
        const bool terminal = m_terminalLineBreaks;
        bool afterCarriageReturn = m_afterCarriageReturn;
        if (m_maximum >= charactersForPairs) {
            out = pairsOf(texts).convert(bytes, out, afterCarriageReturn);
        } else {
            for (const std::uint8_t byte : bytes) {
                const carrier::CharacterTexts::Padded& text = texts.padded(byte);
                out -= std::ptrdiff_t(afterCarriageReturn && byte == lineFeed);
                std::memcpy(out, text.text.data(), 4);
                out += text.size;
                afterCarriageReturn = terminal && byte == carriageReturn;
            }
        }
        m_output.grew(std::size_t(out - start));
        m_afterCarriageReturn = afterCarriageReturn;
    }
    m_position = first + std::int32_t(bytes.size()) - 1;
    if (m_showProgress && m_throttle.clockCheckDue(std::int32_t(bytes.size())))
        repaintIfDue();
}

const CharacterPairs& ConsoleView::pairsOf(const carrier::CharacterTexts& texts)
{
    if (!m_pairs)
        m_pairs = std::make_shared<const CharacterPairs>(texts, m_terminalLineBreaks);
    return *m_pairs;
}

void ConsoleView::startPrinting(const carrier::CharacterTexts* texts)
{
    const int fd = std::exchange(m_printTo, -1);
    if (!texts || m_maximum < charactersForPairs || m_output.size() > 0) {
        m_output.printTo(fd, m_printedPieceSize);
        return;
    }
    // A long text is turned into UTF-8 by the printer's threads, a piece of stored bytes each,
    // while the command goes on: the conversion costs more than reading the bytes or printing
    // the text. A piece keeps its last byte for the next and is handed over with it, so that a
    // CR that ends a piece gives way to an LF that starts the next all the same.
    pairsOf(*texts);
    const std::shared_ptr<const CharacterPairs> pairs = m_pairs;
    OutputPrinter::Conversion conversion;
    conversion.turn = [pairs](std::span<const char> piece, const char* next, char* out) {
        bool afterCarriageReturn = false;
        const char* end
            = pairs->convert(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                out, afterCarriageReturn);
        return std::size_t(end - out) - std::size_t(afterCarriageReturn && next && *next == '\n');
    };
    conversion.most = 4 * m_printedPieceSize + 8;
    conversion.threads = convertingThreads;
    m_output.printTo(fd, m_printedPieceSize, std::move(conversion));
    m_storedBytes = true;
}

void ConsoleView::finishPrinting()
{
    if (m_printTo >= 0)
        startPrinting(nullptr);
    m_output.finishPrinting();
    m_storedBytes = false;
}

void ConsoleView::setProgressRange(std::int32_t maximum)
{
    m_maximum = maximum;
    // A decode appends this many characters, most of a Russian text two bytes of UTF-8 each.
    // Reserved memory is backed only as it is written, so the encode's range costs nothing.
    m_output.reserve(m_output.size() + 2 * std::size_t(std::max(maximum, 0)) + 4096);
    m_throttle.start(charactersBetweenBarChecks);
}

void ConsoleView::repaintIfDue()
{
    if (m_drawn && m_throttle.sinceLastFrame() < drawInterval)
        return;
    m_throttle.frameShown();
    drawProgress();
}

void ConsoleView::drawProgress()
{
    const double done = m_maximum > 0 ? double(m_position) / m_maximum : 1.0;
    const int filled = std::clamp(int(done * barWidth), 0, barWidth);
    const int width
        = std::fprintf(stderr, "\r[%s%s] %3d%% %d/%d", std::string(std::size_t(filled), '#').c_str(),
            std::string(std::size_t(barWidth - filled), ' ').c_str(), int(done * 100), m_position, m_maximum);
    m_drawnWidth = std::max(m_drawnWidth, width - 1);
    std::fflush(stderr);
    m_drawn = true;
}

void ConsoleView::finishProgress()
{
    if (!m_drawn)
        return;
    if (m_eraseWithEscape)
        std::fputs("\r\033[K", stderr);
    else
        std::fprintf(stderr, "\r%s\r", std::string(std::size_t(m_drawnWidth), ' ').c_str());
    std::fflush(stderr);
    m_drawn = false;
}

}
