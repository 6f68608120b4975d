#pragma once

#include "CharacterTexts.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace carrier {

/// The window operations a command may use. The window and the console view implement it;
/// tests record the calls. Texts are the view's own characters: UTF-8, or raw bytes for a view
/// that passes bytes through.
class CommandView {
public:
    virtual ~CommandView() = default;
    /// The whole source text, lines joined by CR LF.
    virtual std::string sourceText() const = 0;
    /// The source text for a command that reads it once, as the view's last use of it: a view
    /// that holds the text may hand it over rather than copy it, and then holds none.
    virtual std::string takeSourceText() { return sourceText(); }
    virtual void clearOutput() = 0;
    virtual void appendOutput(std::string_view text) = 0;
    virtual void showLength(std::int32_t length) = 0;
    virtual void setProgressRange(std::int32_t maximum) = 0;
    virtual void setProgressPosition(std::int32_t position) = 0;
    /// Brings what the view shows up to date without handling any input. Called after every
    /// character; a view may skip repaints that come faster than it can show them.
    virtual void repaint() = 0;
    /// Shows a window of a decode's characters: those from first on (counted from 1), whose
    /// stored bytes these are. The view shows each byte's text, and its progress up to the last
    /// of them, as though each character were appended, its position set and the view repainted
    /// in turn, which is what this does unless a view does it faster. A decode of the longest
    /// text makes 16 million characters, which three calls through the view's table each would
    /// cost more than their own work.
    virtual void showCharacters(
        std::int32_t first, std::span<const std::uint8_t> bytes, const CharacterTexts& texts);
    /// Called where a command reports nothing for a while: between the short waits for another
    /// command's lock, with 0, and before it loads or saves a carrier file of `fileBytes`. A view
    /// may show here that it is busy.
    virtual void beforeQuietStep(std::uint64_t fileBytes) = 0;
    /// Tells the user of something that went wrong without failing the command: a second name of a
    /// file that a save left behind, until the next save removes it.
    virtual void tellNote(const std::string& note) = 0;
    /// Tells, once, that the command has waited a second for another command's lock. A view tells
    /// a person who may be watching; a script's log gets no such line.
    virtual void tellWaiting(const std::string& notice) = 0;
};

}
