#include "ConsoleView.h"

#include <algorithm>
#include <cstring>

namespace cli {

namespace {
    // The bar is looked at once in this many characters: a text shorter than that is done before
    // a bar would help, and reading the clock after every character would cost more than the
    // work itself.
    constexpr std::int32_t charactersBetweenBarChecks = 4096;
    constexpr auto drawInterval = std::chrono::milliseconds(100);
    constexpr int barWidth = 40;
}

ConsoleView::ConsoleView(std::string source, bool showProgress)
    : m_source(std::move(source))
    , m_showProgress(showProgress)
{
}

void ConsoleView::appendLongOrPastTheBuffer(std::string_view text)
{
    if (text.size() > m_buffer.size() - m_pending)
        flushOutput();
    if (text.size() > m_buffer.size()) {
        m_output += text;
        return;
    }
    std::memcpy(m_buffer.data() + m_pending, text.data(), text.size());
    m_pending += text.size();
}

void ConsoleView::showCharacters(
    std::int32_t first, std::span<const std::uint8_t> bytes, const carrier::CharacterTexts& texts)
{
    if (texts.longest() > 4) {
        CommandView::showCharacters(first, bytes, texts);
        return;
    }
    // Four bytes are copied for every character, its text and zeros after it, and the buffer moves
    // on by the text's length, so that no branch depends on the length, which a mixed text changes
    // from one character to the next; the next character overwrites the zeros.
    for (std::size_t done = 0; done < bytes.size();) {
        if (m_buffer.size() - m_pending < 4)
            flushOutput();
        const std::size_t n = std::min(bytes.size() - done, (m_buffer.size() - m_pending) / 4);
        char* out = m_buffer.data() + m_pending;
        for (const std::uint8_t byte : bytes.subspan(done, n)) {
            std::memcpy(out, texts.padded(byte), 4);
            out += texts[byte].size();
        }
        m_pending = std::size_t(out - m_buffer.data());
        done += n;
    }
    m_position = first + std::int32_t(bytes.size()) - 1;
    if (m_showProgress && m_throttle.clockCheckDue(std::int32_t(bytes.size())))
        repaintIfDue();
}

void ConsoleView::setProgressRange(std::int32_t maximum)
{
    m_maximum = maximum;
    // A decode appends this many characters, most of a Russian text two bytes of UTF-8 each.
    // Reserved memory is backed only as it is written, so the encode's range costs nothing.
    m_output.reserve(m_output.size() + 2 * std::size_t(std::max(maximum, 0)));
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
    std::fprintf(stderr, "\r[%s%s] %3d%% %d/%d", std::string(std::size_t(filled), '#').c_str(),
        std::string(std::size_t(barWidth - filled), ' ').c_str(), int(done * 100), m_position, m_maximum);
    std::fflush(stderr);
    m_drawn = true;
}

void ConsoleView::finishProgress()
{
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
}

}
