/*
 * Builds the sentences that tell why a text, carrier or character is refused; each function only
 * returns the string, and throwing it is left to the caller.
 */
#include "CarrierMessages.h"

namespace carrier::messages {

namespace {
    std::string position(std::size_t line, std::size_t column)
    {
        // Adds nothing to the numbers, so callers pass them already counted from 1.
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }
}

std::string textTooLong(const std::string& howLong, std::int64_t longest)
{
    return "The text is " + howLong + " bytes long, but a carrier holds at most " + std::to_string(longest)
        + " bytes";
}

std::string carrierTooLarge(std::int64_t width, std::int64_t height, std::uint64_t mostPixels)
{
    // The width is the whole row's: 1000 bytes in a fresh 505 by 17 carrier need 1002 by 17.
    return "The text needs a picture of " + std::to_string(width) + " by " + std::to_string(height)
        + " pixels, more than the " + std::to_string(mostPixels) + " pixels a carrier may have";
}

std::string lossyCarrierName(const std::string& name)
{
    return "Cannot save the carrier as \"" + name
        + "\": JPEG would destroy the text, because its compression changes the colours that hold "
          "it; name the file .png or .bmp";
}

std::string characterPixelsOutside(std::int64_t count, std::int64_t capacity)
{
    // A carrier 505 pixels wide has 503 character pixels, so a count of 504 ends up here.
    return "Character pixels 1 to " + std::to_string(count) + " asked of a carrier that has "
        + std::to_string(capacity);
}

std::string invalidUtf8(std::size_t line, std::size_t column)
{
    return "The text is not valid UTF-8 at " + position(line, column);
}

std::string unstorableCharacter(
    const std::string& shown, std::size_t line, std::size_t column, const std::string& reason)
{
    // No quotes are added, because shown brings its own.
    return "The character " + shown + " at " + position(line, column) + " cannot be stored: " + reason;
}

}
