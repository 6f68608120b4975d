#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace pacing {

/// How a view keeps its repaints cheap: a command asks for one after every character, and reading
/// the clock each time would cost more than the character itself. The throttle lets one call in
/// a number of characters look at the clock; a view then shows a frame when its interval has
/// passed since the last one.
class FrameThrottle {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts a command: the clock is looked at every `charactersPerCheck` characters, and the
    /// first frame interval counts from now.
    void start(std::int32_t charactersPerCheck)
    {
        m_charactersPerCheck = std::max(charactersPerCheck, 1);
        m_charactersToCheck = m_charactersPerCheck;
        m_lastFrame = Clock::now();
    }

    /// Counts a character, or a window of them; true when the last of them should look at the
    /// clock.
    bool clockCheckDue(std::int32_t characters = 1)
    {
        m_charactersToCheck -= characters;
        if (m_charactersToCheck > 0)
            return false;
        m_charactersToCheck = m_charactersPerCheck;
        return true;
    }

    Clock::duration sinceLastFrame() const { return Clock::now() - m_lastFrame; }
    void frameShown() { m_lastFrame = Clock::now(); }

private:
    std::int32_t m_charactersPerCheck = 1;
    std::int32_t m_charactersToCheck = 1;
    Clock::time_point m_lastFrame;
};

}
