#pragma once

#include <cstdint>
#include <string>

// The picture layer's own texts: why a PNG, JPEG or other cover picture cannot be read. The BMP
// reader's refusals are the platform's own texts, in base/Messages.h.
namespace picture::messages {

/// "Cannot read the PNG picture "name": cause"; without a format, "Cannot read the picture …".
std::string unreadablePicture(const std::string& format, const std::string& name, const std::string& cause);

// The causes that unreadablePicture names.
inline constexpr const char* emptyPicture = "the file is empty";
inline constexpr const char* unknownPictureFormat = "it is not a BMP, PNG or JPEG file";
inline constexpr const char* pictureEndsEarly = "the file ends too early";
inline constexpr const char* changedWhileRead = "the file changed while it was read";
inline constexpr const char* colourTypeNotConverted = "its colour type cannot be converted";
inline constexpr const char* tooManyScans = "it has more scans than a picture needs";
/// A file whose scans would pass over its pixels more often than a picture needs.
std::string tooMuchScanWork(std::uint64_t scans, const std::string& size);
inline constexpr const char* pixelsNotConverted = "its pixels cannot be converted";
std::string colourSpaceNotSupported(const std::string& colourSpace);
/// A PNG chunk whose data do not match its CRC, in libpng's words: "IDAT: CRC error".
std::string chunkCrcError(const std::string& chunkType);
/// libpng's words for what is wrong with a chunk, after the chunk's type: "IDAT: words".
std::string chunkError(const std::string& chunkType, const std::string& words);
inline constexpr const char* invalidChunkType = "invalid chunk type";
inline constexpr const char* chunkTooLarge = "chunk data is too large";
// What libpng says of pixel data that a streamed row of a PNG file finds wrong, in its words.
inline constexpr const char* pixelDataEndEarly = "Not enough image data";
inline constexpr const char* badRowFilter = "bad adaptive filter value";
inline constexpr const char* chunkLengthOutOfRange = "PNG unsigned integer out of range";
/// libpng's words for a pixel stream whose first byte states a window larger than zlib's.
inline constexpr const char* libpngWindowSize = "invalid window size (libpng)";
/// zlib's words for what is wrong in the compressed pixel data, as libpng gives them:
/// "IDAT: invalid block type".
std::string pixelStreamError(const std::string& zlibWords);
/// Why libpng could not make a PNG file of a picture.
std::string pngNotMade(const std::string& cause);
/// A picture beyond the pixel cap.
std::string morePixelsThanAllowed(const std::string& size, std::uint64_t mostPixels);
/// A header whose pixels are more than the file's bytes can hold.
std::string moreThanTheFileHolds(const std::string& size, std::uint64_t fileSize);

}
