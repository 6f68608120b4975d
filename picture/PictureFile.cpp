/*
 * Tells a picture's format from its first bytes and hands the source to the reader for that
 * format. pictureFormatOf makes the choice for whole pictures, single rows and header facts alike.
 * No result is kept between calls, so the signature is read afresh each time. Only the
 * whole-picture path refuses an unknown format itself; the other two leave it to the BMP reader.
 */
#include "PictureFile.h"

#include "BmpReader.h"
#include "JpegReader.h"
#include "PictureMessages.h"
#include "PngFormat.h"
#include "PngReader.h"
#include "base/Error.h"

#include <array>
#include <cstring>

namespace picture {

namespace {

    // A JPEG file starts with the start-of-image marker and the next marker's prefix.
    constexpr std::array<std::uint8_t, 3> jpegSignature { 0xFF, 0xD8, 0xFF };

}

PictureFormat pictureFormatOf(const ByteSource& source)
{
    std::array<std::uint8_t, 8> start {};
    const std::size_t got = source.readAt(0, start.data(), start.size());
    // A comparison counts only when enough bytes were read, so a source cut short inside a
    // signature does not match: the first five bytes of a PNG file give unknown.
    if (got >= png::signature.size()
        && std::memcmp(start.data(), png::signature.data(), png::signature.size()) == 0)
        return PictureFormat::png;
    if (got >= jpegSignature.size()
        && std::memcmp(start.data(), jpegSignature.data(), jpegSignature.size()) == 0)
        return PictureFormat::jpeg;
    if (got >= 2 && start[0] == 'B' && start[1] == 'M')
        return PictureFormat::bmp;
    return PictureFormat::unknown;
}

Bitmap decodePicture(const ByteSource& source, const std::string& name)
{
    // Without this check an empty source would come out as unknown and be refused for its format
    // instead of for being empty.
    if (source.size() == 0)
        throw base::Error(messages::unreadablePicture({}, name, messages::emptyPicture));
    switch (pictureFormatOf(source)) {
    case PictureFormat::bmp:
        return decodeBmp(source);
    case PictureFormat::png:
        return decodePng(source, name);
    case PictureFormat::jpeg:
        return decodeJpeg(source, name);
    case PictureFormat::unknown:
        break;
    }
    throw base::Error(messages::unreadablePicture({}, name, messages::unknownPictureFormat));
}

Bitmap decodePicture(std::span<const std::uint8_t> bytes, const std::string& name)
{
    return decodePicture(MemorySource(bytes), name);
}

Bitmap decodePictureRow(const ByteSource& source, const std::string& name, int y, int width)
{
    if (pictureFormatOf(source) == PictureFormat::png)
        return decodePngRow(source, name, y, width);
    return decodeBmpRow(source, y, width);
}

PictureFacts describePicture(const ByteSource& source, const std::string& name)
{
    switch (pictureFormatOf(source)) {
    case PictureFormat::png:
        return describePng(source, name);
    case PictureFormat::jpeg:
        return describeJpeg(source, name);
    default:
        return describeBmp(source);
    }
}

}
