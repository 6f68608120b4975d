#include "ConsoleView.h"

#include <algorithm>
#include <cstring>

namespace cli {

namespace {
    // Looking at the clock after every character would cost more than the work itself.
    constexpr std::int32_t charactersBetweenClockChecks = 4096;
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

void ConsoleView::setProgressRange(std::int32_t maximum)
{
    m_maximum = maximum;
    // A decode appends this many characters, most of a Russian text two bytes of UTF-8 each.
    // Reserved memory is backed only as it is written, so the encode's range costs nothing.
    m_output.reserve(m_output.size() + 2 * std::size_t(std::max(maximum, 0)));
    m_throttle.start(charactersBetweenClockChecks);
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
