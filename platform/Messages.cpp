/*
 * Builds the texts of error messages by plain joining, with no state and no escaping: paths, words
 * and causes go in exactly as given. Functions that take an error number ask systemCause for its
 * description and put that after their own words. For opening and creating files the number
 * overload hands on to the one with a ready cause, so both share one wording. Texts about a place
 * in the input or a word of the command line take that part from the two local helpers.
 */
#include "Messages.h"

#include "Error.h"

namespace platform::messages {

namespace {
    std::string position(std::size_t line, std::size_t column)
    {
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    std::string quoted(const std::string& word) { return "'" + word + "'"; }
}

std::string cannotCreateFile(const std::string& path, int errorNumber)
{
    // The text from systemCause selects the string overload, which holds the wording. An integer
    // in its place would make this function call itself without end.
    return cannotCreateFile(path, systemCause(errorNumber));
}

std::string cannotCreateFile(const std::string& path, const std::string& cause)
{
    return "Cannot create file \"" + path + "\". " + cause;
}

std::string cannotOpenFile(const std::string& path, int errorNumber)
{
    return cannotOpenFile(path, systemCause(errorNumber));
}

std::string cannotOpenFile(const std::string& path, const std::string& cause)
{
    // The cause follows a full stop and a space, and nothing is added after it: "a.bmp" and "Gone"
    // give Cannot open file "a.bmp". Gone
    return "Cannot open file \"" + path + "\". " + cause;
}

std::string systemError(int errorNumber)
{
    return "System Error.  Code: " + std::to_string(errorNumber) + ".\n" + systemCause(errorNumber);
}

std::string programFolderUnknown(int errorNumber)
{
    return "Cannot find the folder of the running program. " + systemCause(errorNumber);
}

std::string folderBusy(const std::string& folder, int seconds)
{
    return "The carrier file in \"" + folder + "\" is in use: another command has held it for "
        + std::to_string(seconds) + " seconds";
}

std::string unreadablePicture(const std::string& format, const std::string& name, const std::string& cause)
{
    // The format brings its own trailing space, so an empty one leaves no double space.
    return "Cannot read the " + (format.empty() ? std::string() : format + " ") + "picture \"" + name
        + "\": " + cause;
}

std::string aboutPicture(const std::string& shownName, const std::string& message)
{
    return shownName + ": " + message;
}

std::string cannotWriteStandardOutput(int errorNumber)
{
    return "Cannot write to standard output. " + systemCause(errorNumber);
}

std::string characterPixelsOutside(std::int64_t count, std::int64_t capacity)
{
    return "Character pixels 1 to " + std::to_string(count) + " asked of a carrier that has "
        + std::to_string(capacity);
}

std::string textTooLong(const std::string& howLong, std::int64_t longest)
{
    // The unit is added here, so howLong must come without one.
    return "The text is " + howLong + " bytes long, but a carrier holds at most " + std::to_string(longest)
        + " bytes";
}

std::string carrierTooLarge(std::int64_t width, std::int64_t height, std::uint64_t mostPixels)
{
    return "The text needs a picture of " + std::to_string(width) + " by " + std::to_string(height)
        + " pixels, more than the " + std::to_string(mostPixels) + " pixels a carrier may have";
}

std::string pictureStreamTooLong(std::uint64_t longest, std::uint64_t mostPixels)
{
    return "The picture is more than " + std::to_string(longest)
        + " bytes long, more than any picture of at most " + std::to_string(mostPixels) + " pixels";
}

std::string invalidUtf8(std::size_t line, std::size_t column)
{
    return "The text is not valid UTF-8 at " + position(line, column);
}

std::string unstorableCharacter(
    const std::string& shown, std::size_t line, std::size_t column, const std::string& reason)
{
    // No quotes are put around shown; a caller that wants them must include them in it.
    return "The character " + shown + " at " + position(line, column) + " cannot be stored: " + reason;
}

std::string optionNeedsValue(const std::string& option)
{
    return "option " + quoted(option) + " needs a value";
}

std::string optionGivenTwice(const std::string& option)
{
    return "option " + quoted(option) + " is given more than once";
}

std::string optionTakesNoValue(const std::string& option)
{
    return "option " + quoted(option) + " takes no value";
}

// Dashes must be part of the word, as none are added: --frm gives unknown option '--frm'.
std::string unknownOption(const std::string& word) { return "unknown option " + quoted(word); }

std::string unknownCommand(const std::string& word) { return "unknown command " + quoted(word); }

std::string unexpectedArgument(const std::string& word) { return "unexpected argument " + quoted(word); }

}
