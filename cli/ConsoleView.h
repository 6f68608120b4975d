#pragma once

#include "carrier/CommandView.h"
#include "pacing/FrameThrottle.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

/// The command-line program's view: the source text comes from a file or standard input, the
/// output is collected for standard output, and progress is drawn on standard error when that is
/// a terminal.
class ConsoleView final : public carrier::CommandView {
public:
    ConsoleView(std::string source, bool showProgress);

    std::string sourceText() const override { return m_source; }
    void clearOutput() override
    {
        m_output.clear();
        m_pending = 0;
    }
    /// A decode appends each character on its own. They gather in a small buffer, so that each
    /// costs a copy of a few bytes, and reach the output a buffer at a time.
    void appendOutput(std::string_view text) override
    {
        // A character is one to three bytes of UTF-8, which a call of memcpy would cost more
        // than copying them. Anything longer, and a nearly full buffer, take a call of their own,
        // so that a character's copy needs no registers saved.
        if (text.size() > 3 || m_buffer.size() - m_pending < 3) [[unlikely]] {
            appendLongOrPastTheBuffer(text);
            return;
        }
        if (text.empty())
            return;
        // Three bytes are written whatever the character's length, the last of its bytes standing
        // in for those it lacks, so that no branch depends on the length, which a mixed text
        // changes from one character to the next; the next character overwrites them.
        // last is 0, 1 or 2, and (last + 1) / 2 is the lesser of 1 and last.
        const std::size_t last = text.size() - 1;
        char* out = m_buffer.data() + m_pending;
        out[0] = text[0];
        out[1] = text[(last + 1) / 2];
        out[2] = text[last];
        m_pending += text.size();
    }
    /// The command-line program prints the text alone, not its length.
    void showLength(std::int32_t) override { }
    void setProgressRange(std::int32_t maximum) override;
    void setProgressPosition(std::int32_t position) override { m_position = position; }
    void repaint() override
    {
        if (m_showProgress && m_throttle.clockCheckDue())
            repaintIfDue();
    }
    /// A window's characters go into the buffer in one loop, and are counted towards the next
    /// look at the progress line at once.
    void showCharacters(std::int32_t first, std::span<const std::uint8_t> bytes,
        const carrier::CharacterTexts& texts) override;
    /// The terminal's progress line shows the command is alive; a quiet step needs nothing more.
    void beforeQuietStep(std::uint64_t) override { }

    /// Erases the progress line, if one was drawn.
    void finishProgress();

    std::string& output()
    {
        flushOutput();
        return m_output;
    }

private:
    void appendLongOrPastTheBuffer(std::string_view text);
    void repaintIfDue();
    void drawProgress();
    void flushOutput()
    {
        m_output.append(m_buffer.data(), m_pending);
        m_pending = 0;
    }

    std::string m_source;
    std::string m_output;
    std::array<char, 16384> m_buffer;
    std::size_t m_pending = 0;
    std::int32_t m_maximum = 0;
    std::int32_t m_position = 0;
    bool m_showProgress;
    bool m_drawn = false;
    pacing::FrameThrottle m_throttle;
};

}
