#pragma once

#include "carrier/CommandView.h"
#include "pacing/FrameThrottle.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace app {

class TForm1;

/// The window as a command sees it: the fields, the length label and the bar of TForm1. It
/// collects what a command reports and shows it a frame at a time.
class FormView : public carrier::CommandView {
public:
    explicit FormView(TForm1& form);

    std::string sourceText() const override;
    void clearOutput() override;
    void appendOutput(std::string_view text) override;
    void showLength(std::int32_t length) override;
    void setProgressRange(std::int32_t maximum) override;
    void setProgressPosition(std::int32_t position) override;
    /// Called by a command after every character; shows a frame when one is due.
    void repaint() override;
    /// A window of a decode's characters, turned into the output's UTF-16 in one loop, with the
    /// frames due within it shown as repaint() shows them.
    void showCharacters(std::int32_t first, std::span<const std::uint8_t> bytes,
        const carrier::CharacterTexts& texts) override;
    /// Shows the busy cursor at once before a large file, and while a wait has run long.
    void beforeQuietStep(std::uint64_t fileBytes) override;
    /// The window has no place for a note; it goes to standard error, as a program's notes do.
    void tellNote(const std::string& note) override;
    /// The busy cursor shows the wait; a terminal that started the window is told too.
    void tellWaiting(const std::string& notice) override;

    /// Starts a command: the time it has run counts from now. A command that first converts a long
    /// text shows the busy cursor at once.
    void beginCommand(qsizetype convertedCharacters);
    /// Brings the controls up to date with what the command reported and paints them at once.
    void showFrame();
    /// Ends a command, also one that failed: the cursor and the output's undo history return.
    void endCommand();

private:
    void appendCharacter(QChar c);
    void flushOutput();
    void showFrameIfDue();
    void showBusyOnceSlow();
    void showBusy();

    TForm1& m_form;

    // What the command has reported since the last frame, as the field holds it: a line break is
    // an LF, and a CR LF's CR has become one already.
    QString m_pendingOutput;
    bool m_afterCarriageReturn = false;
    // Each byte's character in UTF-16, for the codec of the running decode, where every byte's
    // text is at most one UTF-16 unit: its unit and whether it has one (a zero byte has none).
    const carrier::CharacterTexts* m_unitsOf = nullptr;
    std::array<char16_t, 256> m_units {};
    std::array<bool, 256> m_hasUnit {};
    bool m_unitsFit = false;
    std::int32_t m_position = 0;

    // The frame pacing of the running command.
    pacing::FrameThrottle m_throttle;
    bool m_paced = false;
    std::chrono::steady_clock::time_point m_commandStart;
    bool m_busyShown = false;
};

}
