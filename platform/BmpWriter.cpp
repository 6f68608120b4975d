/*
 * Turns a bitmap into the bytes of a BMP file and hands them to the durable writer. The saved info
 * header serves as a template: bmpHeaders copies it, overwrites the fields that depend on the
 * current pixels and puts the 14-byte file header in front. convertedHeader makes such a template
 * from scratch and leaves dimensions and depth at zero for bmpHeaders to fill in.
 */
#include "BmpFile.h"
#include "FileSystem.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

    void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
    {
        bytes[offset] = std::uint8_t(value);
        bytes[offset + 1] = std::uint8_t(value >> 8);
    }

    void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
    {
        // Lowest byte first, as BMP requires: 0x73524742 is stored as 42 47 52 73.
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }

    constexpr std::uint32_t linkedProfile = 0x4C494E4B; // 'LINK'
    constexpr std::uint32_t embeddedProfile = 0x4D424544; // 'MBED'
    constexpr std::uint32_t standardRgb = 0x73524742; // 'sRGB'

    constexpr std::uint32_t bitFields = 3;

}

SavedHeader convertedHeader(bool withAlpha, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre)
{
    SavedHeader saved;
    saved.infoHeader.assign(withAlpha ? 108 : 40, 0);
    put32(saved.infoHeader, 0, std::uint32_t(saved.infoHeader.size()));
    put32(saved.infoHeader, 24, xPixelsPerMetre);
    put32(saved.infoHeader, 28, yPixelsPerMetre);
    if (withAlpha) {
        // Bit fields make a reader take the channels from the four masks set next. They lie inside
        // the 108-byte header, so saved.masks is not set here.
        put32(saved.infoHeader, 16, bitFields);
        put32(saved.infoHeader, 40, 0x00FF0000);
        put32(saved.infoHeader, 44, 0x0000FF00);
        put32(saved.infoHeader, 48, 0x000000FF);
        put32(saved.infoHeader, 52, 0xFF000000);
        put32(saved.infoHeader, 56, standardRgb);
    }
    return saved;
}

std::vector<std::uint8_t> bmpHeaders(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> info = bitmap.savedHeader.infoHeader;
    const std::vector<std::uint8_t>& masks = bitmap.savedHeader.masks;
    // A header that is not empty must have at least 40 bytes, because the writes below reach
    // offset 39 unchecked. The compression at offset 16 stays as saved.
    if (info.empty()) {
        info.assign(40, 0);
        put32(info, 0, 40);
    }
    const std::uint32_t pixelBytes = std::uint32_t(bitmap.pixelArray().size());
    put32(info, 4, std::uint32_t(bitmap.width()));
    // A negative height marks rows stored top to bottom: height 2 becomes 0xFFFFFFFE.
    put32(info, 8, std::uint32_t(bitmap.isTopDown() ? -bitmap.height() : bitmap.height()));
    put16(info, 12, 1);
    put16(info, 14, std::uint32_t(bitmap.format().bitsPerPixel));
    put32(info, 20, pixelBytes);
    // No colour table is written.
    put32(info, 32, 0);
    put32(info, 36, 0);
    if (info.size() >= 124) {
        // A colour profile that lay after the pixels is not carried over.
        std::uint32_t colourSpace = std::uint32_t(info[56]) | std::uint32_t(info[57]) << 8
            | std::uint32_t(info[58]) << 16 | std::uint32_t(info[59]) << 24;
        if (colourSpace == linkedProfile || colourSpace == embeddedProfile)
            put32(info, 56, standardRgb);
        put32(info, 112, 0);
        put32(info, 116, 0);
    }

    // With a 40-byte header and no masks, the pixels start at 14 + 40 = 54.
    const std::uint32_t pixelOffset = std::uint32_t(14 + info.size() + masks.size());
    std::vector<std::uint8_t> headers(pixelOffset);
    headers[0] = 'B';
    headers[1] = 'M';
    put32(headers, 2, pixelOffset + pixelBytes);
    put32(headers, 10, pixelOffset);
    std::copy(info.begin(), info.end(), headers.begin() + 14);
    std::copy(masks.begin(), masks.end(), headers.begin() + 14 + std::ptrdiff_t(info.size()));
    return headers;
}

void saveBmpFile(const Bitmap& bitmap, const std::string& path)
{
    if (bitmap.isEmpty()) {
        writeFileDurably(path, {});
        return;
    }
    const std::vector<std::uint8_t> headers = bmpHeaders(bitmap);
    // The spans point at the headers and pixels without copying them, so both must outlive the
    // write.
    const std::array<std::span<const std::uint8_t>, 2> parts { std::span<const std::uint8_t>(headers),
        bitmap.pixelArray() };
    writeFileDurably(path, parts);
}

}
