#include "PngBuilder.h"

#include <stdexcept>
#include <zlib.h>

std::vector<std::uint8_t> PngBuilder::bigEndian32(std::uint32_t value)
{
    return { std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
        std::uint8_t(value) };
}

std::vector<std::uint8_t> PngBuilder::chunk(const std::string& type, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes = bigEndian32(std::uint32_t(data.size()));
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    const uLong crc = crc32(0, bytes.data() + 4, uInt(bytes.size() - 4));
    const auto crcBytes = bigEndian32(std::uint32_t(crc));
    bytes.insert(bytes.end(), crcBytes.begin(), crcBytes.end());
    return bytes;
}

std::vector<std::uint8_t> PngBuilder::build() const
{
    std::vector<std::uint8_t> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    auto append = [&](const std::vector<std::uint8_t>& bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    };

    std::vector<std::uint8_t> header = bigEndian32(width);
    const auto heightBytes = bigEndian32(height);
    header.insert(header.end(), heightBytes.begin(), heightBytes.end());
    header.insert(header.end(), { bitDepth, colourType, 0, 0, interlace });
    append(chunk("IHDR", header));
    for (const Chunk& extra : beforePixels)
        append(chunk(extra.type, extra.data));

    std::vector<std::uint8_t> stream;
    if (pixelStream) {
        stream = *pixelStream;
    } else {
        // Each row: filter byte 0, then its share of the samples.
        std::vector<std::uint8_t> raw;
        const std::size_t rowBytes = height ? samples.size() / height : 0;
        for (std::size_t y = 0; y < height; ++y) {
            raw.push_back(0);
            raw.insert(raw.end(), samples.begin() + std::ptrdiff_t(y * rowBytes),
                samples.begin() + std::ptrdiff_t((y + 1) * rowBytes));
        }
        uLongf size = compressBound(uLong(raw.size()));
        stream.resize(size);
        if (compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
            throw std::runtime_error("zlib could not compress the pixels");
        stream.resize(size);
    }
    append(chunk("IDAT", stream));
    append(chunk("IEND", {}));
    if (truncateTo && *truncateTo < file.size())
        file.resize(*truncateTo);
    return file;
}
