#pragma once

#include "picture/Bitmap.h"
#include "picture/BmpReader.h"
#include "picture/ByteSource.h"
#include "picture/PngRowStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Where a text lies in a carrier picture. Only row 1 holds data: pixel (1, 1) holds the text's
// length in bytes, and pixel (k + 1, 1) holds the k-th byte in its red channel. Where pixels have
// alpha, the text's pixels are opaque.
namespace carrier {

inline constexpr int dataRow = 1;
inline constexpr int lengthPixelX = 1;
/// The length pixel's 24 bits of red, green and blue.
inline constexpr std::int64_t maxTextLength = 0xFFFFFF;
/// A fresh carrier's size in the window's designed scale.
inline constexpr int freshWidth = 505;
inline constexpr int freshHeight = 17;

/// The column of the k-th character's pixel, k counting from 1: column 0, the length pixel, then
/// one pixel a byte.
constexpr std::int64_t characterX(std::int64_t k) { return lengthPixelX + k; }

/// The carrier width that holds a text of this many bytes.
constexpr std::int64_t widthFor(std::int64_t length) { return characterX(length) + 1; }

/// How many characters the row of a carrier of this size holds.
constexpr std::int64_t capacity(std::int64_t width, std::int64_t height)
{
    return height > dataRow && width > widthFor(0) ? width - widthFor(0) : 0;
}
inline std::int64_t capacity(const picture::Bitmap& carrier)
{
    return capacity(carrier.width(), carrier.height());
}

void putLength(picture::Bitmap& carrier, std::int32_t length);
/// The length pixel's colour as a signed number: -1 where the carrier has no length pixel.
std::int32_t getLength(const picture::Bitmap& carrier);

/// The length pixel's colour as getLength reads it, from a stream of the data row at its start;
/// the stream is then at the first character's pixel. -1 where the row has no length pixel.
std::int32_t readLength(picture::PngRowStream& row);

/// The stored length of a carrier picture, BMP or PNG, read from its headers and its length
/// pixel alone (in a PNG file that is not interlaced, its first two rows). name stands for the
/// source in a PNG reader's messages.
std::int32_t readStoredLength(const picture::ByteSource& source, const std::string& name);

/// How many of the data row's leading pixels a carrier picture's file holds, as
/// TextCharacters::pixelsHeld counts them. A PNG file holds its rows whole, since a cut one is
/// refused.
std::int64_t pixelsHeldInDataRow(const picture::ByteSource& source);

/// The part of a carrier picture, BMP or PNG, that its text needs, read without the rest: the
/// data row from column 0 to the last character pixel that the picture has, with black rows
/// above it. Its length and characters read as the whole picture's do, and it costs what the
/// text costs. Errors as picture::decodePictureRow's.
picture::Bitmap readTextPart(const picture::ByteSource& source, const std::string& name);

/// The character pixels 1 to count of a carrier, the one way to its characters. The constructor
/// checks once that they all lie inside the carrier, and throws std::out_of_range where they do
/// not, so that the commands' loops then reach each pixel directly. A character is the red channel
/// of its pixel.
class CharacterPixels {
public:
    CharacterPixels(const picture::Bitmap& carrier, std::int64_t count);

    std::uint8_t get(std::int32_t k) const { return pixel(k)[m_format.redByte]; }

protected:
    const std::uint8_t* pixel(std::int32_t k) const { return m_first + std::size_t(k - 1) * m_step; }

    const std::uint8_t* m_first;
    std::size_t m_step;
    picture::Bitmap::Format m_format;
};

/// The character pixels of a carrier that a text is written to. A character's pixel holds the byte
/// in red, with no green or blue, so that no text pixel is white.
class WritableCharacterPixels : public CharacterPixels {
public:
    WritableCharacterPixels(picture::Bitmap& carrier, std::int64_t count)
        : CharacterPixels(carrier, count) { }

    void put(std::int32_t k, std::uint8_t byte)
    {
        // The pixels are the writable carrier's that the constructor was given.
        m_format.store(const_cast<std::uint8_t*>(pixel(k)), picture::Colour(byte));
    }
};
}
