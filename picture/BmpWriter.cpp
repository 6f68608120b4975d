/*
 * Builds the headers of a BMP file in memory and writes them with the pixel array behind them.
 * bmpHeaders starts from the information header the bitmap carries, or from a plain one made by
 * convertedHeader, and overwrites the fields that must agree with the pixels. saveBmpFile hands
 * headers and pixels over as two parts, so they are not joined in one buffer here.
 */
#include "BmpWriter.h"

#include "BmpFields.h"
#include "files/DurableSave.h"

#include <algorithm>
#include <array>

namespace picture {

using namespace bmp;

namespace {

    // Stores the low 16 bits, lowest byte first whatever the host's byte order: 24 becomes 18 00
    // in hexadecimal. Nothing checks the range, so offset + 1 must lie inside bytes.
    void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
    {
        bytes[offset] = std::uint8_t(value);
        bytes[offset + 1] = std::uint8_t(value >> 8);
    }

    void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }

}

SavedHeader convertedHeader(bool withAlpha, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre)
{
    SavedHeader saved;
    std::vector<std::uint8_t>& info = saved.infoHeader;
    // The zero fill counts: without alpha the compression field stays 0, which means uncompressed
    // pixels.
    info.assign(withAlpha ? v4HeaderSize : infoHeaderSize, 0);
    put32(info, infoHeader::headerSize, std::uint32_t(info.size()));
    put32(info, infoHeader::xPixelsPerMetre, xPixelsPerMetre);
    put32(info, infoHeader::yPixelsPerMetre, yPixelsPerMetre);
    if (withAlpha) {
        put32(info, infoHeader::compression, bitFields);
        put32(info, infoHeader::redMask, 0x00FF0000);
        put32(info, infoHeader::greenMask, 0x0000FF00);
        put32(info, infoHeader::blueMask, 0x000000FF);
        put32(info, infoHeader::alphaMask, 0xFF000000);
        put32(info, infoHeader::colourSpace, standardRgb);
    }
    return saved;
}

std::vector<std::uint8_t> bmpHeaders(const Bitmap& bitmap)
{
    // A copy, since the fields below are overwritten and the bitmap must keep its own header.
    std::vector<std::uint8_t> info = bitmap.savedHeader().infoHeader;
    const std::vector<std::uint8_t>& masks = bitmap.savedHeader().masks;
    if (info.empty())
        info = convertedHeader(false, 0, 0).infoHeader;
    const std::uint32_t pixelBytes = std::uint32_t(bitmap.pixelArray().size());
    put32(info, infoHeader::width, std::uint32_t(bitmap.width()));
    // A negative height marks rows stored top first; as unsigned, -2 becomes 0xFFFFFFFE, the same
    // 32 bits.
    put32(info, infoHeader::height, std::uint32_t(bitmap.isTopDown() ? -bitmap.height() : bitmap.height()));
    put16(info, infoHeader::planes, 1);
    put16(info, infoHeader::bitsPerPixel, std::uint32_t(bitmap.format().bitsPerPixel));
    put32(info, infoHeader::pixelArraySize, pixelBytes);
    // No colour table is written.
    put32(info, infoHeader::coloursUsed, 0);
    put32(info, infoHeader::coloursImportant, 0);
    // Shorter headers lack the profile fields, and writing them would run past the end of info.
    if (info.size() >= v5HeaderSize) {
        // A colour profile that lay after the pixels is not carried over.
        const std::size_t at = infoHeader::colourSpace;
        const std::uint32_t colourSpace = std::uint32_t(info[at]) | std::uint32_t(info[at + 1]) << 8
            | std::uint32_t(info[at + 2]) << 16 | std::uint32_t(info[at + 3]) << 24;
        if (colourSpace == linkedProfile || colourSpace == embeddedProfile)
            put32(info, infoHeader::colourSpace, standardRgb);
        put32(info, infoHeader::profileOffset, 0);
        put32(info, infoHeader::profileSize, 0);
    }

    // The pixels follow the masks without a gap, so this is also the length of the headers: 14 +
    // 40 + 0 = 54 for a plain header without masks.
    const std::uint32_t pixelOffset = std::uint32_t(fileHeader::size + info.size() + masks.size());
    std::vector<std::uint8_t> headers(pixelOffset);
    headers[0] = 'B';
    headers[1] = 'M';
    put32(headers, fileHeader::fileSize, pixelOffset + pixelBytes);
    put32(headers, fileHeader::pixelOffset, pixelOffset);
    const auto infoStart = headers.begin() + std::ptrdiff_t(fileHeader::size);
    std::copy(info.begin(), info.end(), infoStart);
    std::copy(masks.begin(), masks.end(), infoStart + std::ptrdiff_t(info.size()));
    return headers;
}

std::string saveBmpFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf)
{
    // Without this, an empty bitmap would be saved as headers with no pixels.
    if (bitmap.isEmpty())
        return files::writeFileDurably(path, {}, attributesOf);
    const std::vector<std::uint8_t> headers = bmpHeaders(bitmap);
    const std::array<std::span<const std::uint8_t>, 2> parts { std::span<const std::uint8_t>(headers),
        bitmap.pixelArray() };
    return files::writeFileDurably(path, parts, attributesOf);
}

}
