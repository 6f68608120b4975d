/*
 * Builds the refusal texts that carry a name, a size or a count. unreadablePicture and pngNotMade
 * make whole sentences; the other functions return a clause that reads on after the colon, which
 * is why they start with "its", "it has" or a chunk type.
 */
#include "PictureMessages.h"

#include "base/Error.h"

namespace picture::messages {

std::string unreadablePicture(const std::string& format, const std::string& name, const std::string& cause)
{
    // The format brings its own trailing space, so leaving it out does not put two spaces before
    // "picture".
    return "Cannot read the " + (format.empty() ? std::string() : format + " ") + "picture "
        + base::quotedName(name) + ": " + cause;
}

std::string chunkError(const std::string& chunkType, const std::string& words)
{
    // chunkType goes in as it is, so bytes that are no letters must be made printable beforehand.
    return chunkType + ": " + words;
}

std::string chunkCrcError(const std::string& chunkType) { return chunkError(chunkType, "CRC error"); }

std::string pixelStreamError(const std::string& zlibWords) { return chunkError("IDAT", zlibWords); }

std::string pngNotMade(const std::string& cause) { return "Cannot make the PNG picture: " + cause; }

std::string tooMuchScanWork(std::uint64_t scans, const std::string& size)
{
    return "its " + std::to_string(scans) + " scans over " + size + " are more work than a picture needs";
}

std::string colourSpaceNotSupported(const std::string& colourSpace)
{
    return "its colour space, " + colourSpace + ", is not supported";
}

std::string morePixelsThanAllowed(const std::string& size, std::uint64_t mostPixels)
{
    return "it has " + size + ", more than the " + std::to_string(mostPixels) + " a picture may have";
}

std::string moreThanTheFileHolds(const std::string& size, std::uint64_t fileSize)
{
    return "its header announces " + size + ", more than its " + std::to_string(fileSize) + " bytes can hold";
}

}
