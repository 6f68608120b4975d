#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Builds BMP files in code, so that each test case states the one field it is about.
struct BmpBuilder {
    std::string signature = "BM";
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    /// Colour masks: after a 40-byte header, inside a longer one.
    std::vector<std::uint32_t> masks;
    /// Colour table entries as 0x00RRGGBB; 3 bytes each for a 12-byte header, else 4.
    std::vector<std::uint32_t> palette;
    /// The pixel array exactly as the file holds it.
    std::vector<std::uint8_t> pixels;
    /// Where the pixel array starts; by default right after the colour table.
    std::optional<std::uint32_t> pixelOffset;
    /// Cuts the finished file to this many bytes.
    std::optional<std::size_t> truncateTo;

    std::vector<std::uint8_t> build() const;

    /// A 24-bit pixel array, bottom row first, rows padded to 4 bytes, from colours 0x00BBGGRR.
    static std::vector<std::uint8_t> rows24(
        int width, int height, const std::function<std::uint32_t(int x, int y)>& colour);
};
