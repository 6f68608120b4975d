/*
 * Builds the command line's messages as strings and prints nothing. Words from the command line
 * are quoted through one helper, while a shownName is inserted as it comes, so the caller must
 * pass it ready to show. Some results are whole sentences and others are lower-case fragments that
 * need a name or label before them.
 */
#include "CliMessages.h"

#include "base/Error.h"

namespace cli::messages {

namespace {
    std::string quoted(const std::string& word) { return "'" + base::printableName(word) + "'"; }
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

std::string unknownOption(const std::string& word) { return "unknown option " + quoted(word); }

std::string unknownCommand(const std::string& word) { return "unknown command " + quoted(word); }

std::string unexpectedArgument(const std::string& word) { return "unexpected argument " + quoted(word); }

// The error number is an argument because later library calls can change errno before the text is
// built.
std::string cannotWriteStandardOutput(int errorNumber)
{
    return "Cannot write to standard output. " + base::systemCause(errorNumber);
}

std::string onOneLine(const std::string& message)
{
    std::string line;
    for (std::size_t at = 0; at < message.size(); ++at) {
        // CR LF gives one space, as does a CR or LF alone, so "a\r\nb" becomes "a b"; an empty
        // line leaves two spaces.
        if (message[at] == '\r' || message[at] == '\n') {
            line += ' ';
            if (message[at] == '\r' && at + 1 < message.size() && message[at + 1] == '\n')
                ++at;
        } else {
            line += message[at];
        }
    }
    return line;
}

std::string aboutPicture(const std::string& shownName, const std::string& message)
{
    return shownName + ": " + message;
}

std::string pictureStreamTooLong(std::uint64_t longest, std::uint64_t mostPixels)
{
    return "The picture is more than " + std::to_string(longest)
        + " bytes long, more than any picture of at most " + std::to_string(mostPixels) + " pixels";
}

// held comes before stored, and both have the same type, so a swap still compiles: 10 and 25 give
// "10 of the 25 characters".
std::string textCutShort(const std::string& shownName, std::int64_t held, std::int64_t stored)
{
    return shownName + " is cut short: it holds " + std::to_string(held) + " of the " + std::to_string(stored)
        + " characters stored in it, and only those were written";
}

// The arguments keep textCutShort's order, though the sentence names stored first.
std::string textBeyondRow(const std::string& shownName, std::int64_t held, std::int64_t stored)
{
    return shownName + " stores a length of " + std::to_string(stored) + ", but its row holds "
        + std::to_string(held) + " characters, and only those were written";
}

std::string lengthCutOff(const std::string& shownName)
{
    return shownName + " is cut short before its length pixel, so the length of its text is unknown";
}

// The file's size is also the position of the cut: a size of 40 gives "at byte 40".
std::string cutBeforeLengthPixel(std::uint64_t fileSize)
{
    return "the file is cut short at byte " + std::to_string(fileSize) + ", before the length pixel";
}

std::string charactersCutOff(std::int64_t held, std::uint64_t fileSize)
{
    return "the file is cut short at byte " + std::to_string(fileSize) + ", after " + std::to_string(held)
        + " of the stored characters";
}

}
