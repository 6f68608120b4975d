#pragma once

#include "carrier/CommandView.h"
#include "views/FrameThrottle.h"

#include <cstdio>
#include <string>

/// The command-line program's view: the source text comes from a file or standard input, the
/// output is collected for standard output, and progress is drawn on standard error when that is
/// a terminal.
class ConsoleView : public carrier::CommandView {
public:
    ConsoleView(std::string source, bool showProgress);

    std::string sourceText() const override { return m_source; }
    void clearOutput() override { m_output.clear(); }
    void appendOutput(std::string_view text) override { m_output += text; }
    void showLength(std::int32_t length) override { m_length = length; }
    void setProgressRange(std::int32_t maximum) override;
    void setProgressPosition(std::int32_t position) override { m_position = position; }
    void repaint() override;
    /// The terminal's progress line shows the command is alive; a quiet step needs nothing more.
    void beforeQuietStep(std::uint64_t) override { }

    /// Erases the progress line, if one was drawn.
    void finishProgress();

    const std::string& output() const { return m_output; }
    std::string& output() { return m_output; }
    std::int32_t length() const { return m_length; }

private:
    void drawProgress();

    std::string m_source;
    std::string m_output;
    std::int32_t m_length = 0;
    std::int32_t m_maximum = 0;
    std::int32_t m_position = 0;
    bool m_showProgress;
    bool m_drawn = false;
    carrier::FrameThrottle m_throttle;
};
