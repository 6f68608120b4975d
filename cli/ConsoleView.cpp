#include "ConsoleView.h"

#include "CliMessages.h"
#include "base/Error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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
    // Four bytes are copied for every character, its text and zeros after it, and the output moves
    // on by the text's length, so that no branch depends on the length, which a mixed text changes
    // from one character to the next; the next character overwrites the zeros. An LF after a CR
    // takes the CR's place in the same way, also where the CR ended the last window.
    char* const start = m_output.room(4 * bytes.size());
    char* out = start;
    const bool terminal = m_terminalLineBreaks;
    bool afterCarriageReturn = m_afterCarriageReturn;
    std::size_t paired = 0;
    if (m_maximum >= charactersForPairs) {
        if (!m_pairs)
            m_pairs.emplace(texts, m_terminalLineBreaks);
        const CharacterPairs& pairs = *m_pairs;
        for (; paired + 1 < bytes.size(); paired += 2) {
            const CharacterPairs::Pair& pair = pairs.of(bytes[paired], bytes[paired + 1]);
            // The step back over a CR is worked out beside the output's own step, so that each
            // pair waits for one addition only.
            const std::ptrdiff_t back = std::ptrdiff_t(afterCarriageReturn & pair.startsWithLineFeed);
            std::memcpy(out - back, pair.text.data(), 8);
            out += std::ptrdiff_t(pair.size) - back;
            afterCarriageReturn = pair.endsWithCarriageReturn;
        }
    }
    for (const std::uint8_t byte : bytes.subspan(paired)) {
        const carrier::CharacterTexts::Padded& text = texts.padded(byte);
        out -= std::ptrdiff_t(afterCarriageReturn && byte == lineFeed);
        std::memcpy(out, text.text.data(), 4);
        out += text.size;
        afterCarriageReturn = terminal && byte == carriageReturn;
    }
    m_output.grew(std::size_t(out - start));
    m_afterCarriageReturn = afterCarriageReturn;
    m_position = first + std::int32_t(bytes.size()) - 1;
    if (m_showProgress && m_throttle.clockCheckDue(std::int32_t(bytes.size())))
        repaintIfDue();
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
