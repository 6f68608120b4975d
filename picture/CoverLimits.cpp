/*
 * Tests announced dimensions against the pixel cap first, then the decoded size against what the
 * file's length could expand to.
 */
#include "CoverLimits.h"

#include "Bitmap.h"
#include "PictureMessages.h"

namespace picture {

std::string oversizeCause(
    std::uint64_t width, std::uint64_t height, std::uint64_t decodedBytes, std::uint64_t fileSize)
{
    const std::string size = std::to_string(width) + " × " + std::to_string(height) + " pixels";
    if (exceedsPixelCap(width, height))
        return messages::morePixelsThanAllowed(size, maxPixels);
    // Dividing avoids the overflow that multiplying fileSize could cause.
    if (decodedBytes > harmlessDataBytes && decodedBytes / maxExpansion > fileSize)
        return messages::moreThanTheFileHolds(size, fileSize);
    return {};
}

}
