#include "ConsoleView.h"

#include <algorithm>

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

void ConsoleView::setProgressRange(std::int32_t maximum)
{
    m_maximum = maximum;
    m_nextCheck = 0;
}

void ConsoleView::repaint()
{
    if (!m_showProgress || m_position < m_nextCheck)
        return;
    m_nextCheck = m_position + charactersBetweenClockChecks;
    const auto now = std::chrono::steady_clock::now();
    if (m_drawn && now - m_lastDrawn < drawInterval)
        return;
    m_lastDrawn = now;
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
