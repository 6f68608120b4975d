/*
 * Lays out a BMP file in memory, field by field. The information header and the tables behind it
 * are built as separate blocks first, because their sizes give the pixel offset that the file
 * header states ahead of them. Fields are written as set, without checks, so a file may contradict
 * itself.
 */
#include "BmpBuilder.h"

namespace {

// Appends the low bytes of the value, lowest first: 0x1234 in 2 bytes becomes 0x34, 0x12.
void put(std::vector<std::uint8_t>& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(std::uint8_t(value >> (8 * i)));
}

}

std::vector<std::uint8_t> BmpBuilder::build() const
{
    std::vector<std::uint8_t> info;
    put(info, headerSize, 4);
    if (headerSize == 12) {
        put(info, std::uint16_t(width), 2);
        put(info, std::uint16_t(height), 2);
        put(info, planes, 2);
        put(info, bitsPerPixel, 2);
    } else {
        put(info, std::uint32_t(width), 4);
        put(info, std::uint32_t(height), 4);
        put(info, planes, 2);
        put(info, bitsPerPixel, 2);
        put(info, compression, 4);
        put(info, pixels.size(), 4);
        put(info, std::uint32_t(xPixelsPerMetre), 4);
        put(info, std::uint32_t(yPixelsPerMetre), 4);
        put(info, coloursUsed, 4);
        put(info, 0, 4);
        // A 52-byte header has room for three masks after its first 40 bytes; further ones are
        // dropped.
        for (std::size_t i = 0; headerSize > 40 && i < masks.size() && info.size() < headerSize; ++i)
            put(info, masks[i], 4);
        info.resize(headerSize, 0);
    }

    std::vector<std::uint8_t> afterHeader;
    if (headerSize == 40)
        for (std::uint32_t mask : masks)
            put(afterHeader, mask, 4);
    for (std::uint32_t entry : palette) {
        // Blue goes first, as the low byte of 0x00RRGGBB.
        put(afterHeader, entry & 0xFF, 1);
        put(afterHeader, (entry >> 8) & 0xFF, 1);
        put(afterHeader, (entry >> 16) & 0xFF, 1);
        if (headerSize != 12)
            put(afterHeader, 0, 1);
    }

    // With a 40-byte header and two colours this is 14 + 40 + 8 = 62.
    const std::uint32_t naturalOffset = std::uint32_t(14 + info.size() + afterHeader.size());
    const std::uint32_t offset = pixelOffset.value_or(naturalOffset);
    std::vector<std::uint8_t> file;
    file.insert(file.end(), signature.begin(), signature.end());
    file.resize(2);
    put(file, std::uint64_t(naturalOffset) + pixels.size(), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), afterHeader.begin(), afterHeader.end());
    // An offset past the headers is reached with zeros; a smaller one, such as 20, changes only
    // the stated field.
    if (offset > file.size())
        file.resize(offset, 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    if (truncateTo && *truncateTo < file.size())
        file.resize(*truncateTo);
    return file;
}

std::vector<std::uint8_t> BmpBuilder::rows24(
    int width, int height, const std::function<std::uint32_t(int, int)>& colour)
{
    // Two pixels take 6 bytes, so the stride is (6 + 3) / 4 * 4 = 8.
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows;
    for (int y = height - 1; y >= 0; --y) {
        const std::size_t start = rows.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            rows.push_back(std::uint8_t(c >> 16));
            rows.push_back(std::uint8_t(c >> 8));
            rows.push_back(std::uint8_t(c));
        }
        rows.resize(start + stride, 0);
    }
    return rows;
}
