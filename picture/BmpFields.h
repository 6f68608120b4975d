#pragma once

#include <cstddef>
#include <cstdint>

// Where the fields of a BMP file's headers lie, and the values of them that the reader and the
// writer share. Every field is little-endian.
namespace picture::bmp {

/// The file header: "BM", the file's size, two reserved words, and where the pixel array starts.
namespace fileHeader {
    inline constexpr std::size_t size = 14;
    inline constexpr std::size_t fileSize = 2;
    inline constexpr std::size_t pixelOffset = 10;
}

/// BITMAPINFOHEADER and the longer versions that extend it, counted from the start of the
/// information header. The OS/2 2.x header shares the first 40 bytes of this layout.
namespace infoHeader {
    inline constexpr std::size_t headerSize = 0; // every version begins with its own size
    inline constexpr std::size_t width = 4;
    inline constexpr std::size_t height = 8; // negative for a top-down picture
    inline constexpr std::size_t planes = 12;
    inline constexpr std::size_t bitsPerPixel = 14;
    inline constexpr std::size_t compression = 16;
    inline constexpr std::size_t pixelArraySize = 20;
    inline constexpr std::size_t xPixelsPerMetre = 24;
    inline constexpr std::size_t yPixelsPerMetre = 28;
    inline constexpr std::size_t coloursUsed = 32;
    inline constexpr std::size_t coloursImportant = 36;
    // From the 52-byte version on, the colour masks lie inside the header.
    inline constexpr std::size_t redMask = 40;
    inline constexpr std::size_t greenMask = 44;
    inline constexpr std::size_t blueMask = 48;
    inline constexpr std::size_t alphaMask = 52; // from the 56-byte version on
    inline constexpr std::size_t colourSpace = 56; // from the 108-byte version on
    inline constexpr std::size_t profileOffset = 112; // the 124-byte version only
    inline constexpr std::size_t profileSize = 116;
}

/// BITMAPCOREHEADER: unsigned 16-bit sizes.
namespace coreHeader {
    inline constexpr std::size_t width = 4;
    inline constexpr std::size_t height = 6;
    inline constexpr std::size_t planes = 8;
    inline constexpr std::size_t bitsPerPixel = 10;
}

/// The sizes of the information headers, which tell their versions apart.
enum HeaderSize : std::uint32_t {
    coreHeaderSize = 12,
    os2ShortHeaderSize = 16,
    infoHeaderSize = 40,
    v2HeaderSize = 52,
    v3HeaderSize = 56,
    os2HeaderSize = 64,
    v4HeaderSize = 108,
    v5HeaderSize = 124,
};

enum Compression : std::uint32_t {
    rgb = 0,
    rle8 = 1,
    rle4 = 2,
    bitFields = 3,
    alphaBitFields = 6,
};

/// Colour spaces of the 108- and 124-byte headers.
enum ColourSpace : std::uint32_t {
    standardRgb = 0x73524742, // 'sRGB'
    linkedProfile = 0x4C494E4B, // 'LINK'
    embeddedProfile = 0x4D424544, // 'MBED'
};

}
