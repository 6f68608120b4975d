#pragma once

#include "files/MemoryRelease.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace picture {

/// A colour value laid out as 0x00BBGGRR: red in the low byte.
using Colour = std::uint32_t;

inline constexpr Colour whiteColour = 0x00FFFFFF;
/// What a pixel read outside the picture yields: all 32 bits set.
inline constexpr Colour invalidColour = 0xFFFFFFFF;

/// The largest picture the program makes or loads, in pixels. It admits every carrier the
/// encode command can write (a 16,777,215-byte text widens a 17-row carrier to
/// 16,777,217 × 17 = 285,212,689 pixels) and bounds what a hostile header can make us allocate:
/// at most 2 GiB of pixels at 32 bits per pixel.
inline constexpr std::uint64_t maxPixels = std::uint64_t(1) << 29;

/// Whether a picture of width × height pixels is beyond the pixel cap. Each reader and the
/// commands ask this one question, and each refuses such a picture in its own words.
constexpr bool exceedsPixelCap(std::uint64_t width, std::uint64_t height)
{
    return width != 0 && height > maxPixels / width;
}

/// The header bytes a loaded picture is written back with.
struct SavedHeader {
    /// The information header as read from the file: any of the sizes the reader keeps (40, 52,
    /// 56, 108 or 124 bytes); a converted picture's is 40 or 108 bytes.
    std::vector<std::uint8_t> infoHeader;
    std::vector<std::uint8_t> masks; // colour masks that follow a 40-byte header
};

/// A true-colour picture whose pixels lie in memory exactly as in a BMP file's pixel array:
/// rows padded to 4 bytes, stored bottom-up unless the file was top-down, 3 or 4 bytes a pixel.
/// Saving is therefore the header plus one write of the store, and loading one read into it.
class Bitmap {
public:
    /// How one pixel's bytes are laid out.
    struct Format {
        int bitsPerPixel = 24; // 24 or 32
        // The indices of the colour bytes within a pixel.
        int redByte = 2;
        int greenByte = 1;
        int blueByte = 0;
        /// Not an index but a value: what the fourth byte of a new 32-bit pixel holds, 0xFF
        /// (opaque) where the file has an alpha mask, else 0.
        std::uint8_t spareByte = 0;

        /// The index of the byte that holds a pixel's alpha, or -1 where pixels have none. The
        /// colours take three of the indices 0 to 3, whose sum is 6, so alpha has the one left
        /// over. A pixel whose colour is set becomes opaque, so that a text's colours are what a
        /// viewer shows.
        int alphaByte() const
        {
            return bitsPerPixel == 32 && spareByte == 0xFF ? 6 - redByte - greenByte - blueByte : -1;
        }

        /// The colour in the bytes of one pixel.
        Colour load(const std::uint8_t* pixel) const
        {
            return Colour(pixel[redByte]) | Colour(pixel[greenByte]) << 8 | Colour(pixel[blueByte]) << 16;
        }

        /// Writes a colour into the bytes of one pixel, and makes it opaque where pixels have
        /// alpha. Every write of a pixel, a text's too, goes through here.
        void store(std::uint8_t* pixel, Colour colour) const
        {
            pixel[redByte] = std::uint8_t(colour);
            pixel[greenByte] = std::uint8_t(colour >> 8);
            pixel[blueByte] = std::uint8_t(colour >> 16);
            if (const int alpha = alphaByte(); alpha >= 0)
                pixel[alpha] = 0xFF;
        }
    };

    /// How the picture lies in a BMP file: its pixels' format, its row order and the header it
    /// is written back with. They describe the same bytes, so they travel together: every
    /// operation that makes a new store from a picture carries its layout over whole.
    struct Layout {
        Format format;
        bool topDown = false;
        SavedHeader header;
    };

    Bitmap() = default; // 0 × 0
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    /// A fresh picture: 24 bits per pixel, every pixel white.
    static Bitmap white(int width, int height);
    /// A picture in the given layout whose pixels, padding included, are all black (zero), for
    /// a reader to fill. A large store is backed by memory only where it is written.
    static Bitmap black(int width, int height, Layout layout);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    const Format& format() const { return m_layout.format; }
    int bytesPerPixel() const { return m_layout.format.bitsPerPixel / 8; }
    bool isTopDown() const { return m_layout.topDown; }
    /// Empty for a fresh picture, which gets the plain 40-byte header.
    const SavedHeader& savedHeader() const { return m_layout.header; }
    std::size_t stride() const { return m_stride; }

    /// Outside the picture: a write changes nothing and a read yields invalidColour. A write makes
    /// the pixel opaque where pixels have alpha.
    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour colour);

    /// The bytes of row y, for loops that have checked their bounds once.
    std::uint8_t* row(int y) { return m_pixels.get() + rowOffset(y); }
    const std::uint8_t* row(int y) const { return m_pixels.get() + rowOffset(y); }

    /// The whole store in file order, as the pixel array of a BMP file.
    std::span<std::uint8_t> pixelArray() { return { m_pixels.get(), m_stride * std::size_t(m_height) }; }
    std::span<const std::uint8_t> pixelArray() const
    {
        return { m_pixels.get(), m_stride * std::size_t(m_height) };
    }

    /// Grows the picture to at least the given size, in the same layout. Every pixel keeps its
    /// colour and position; new pixels are white.
    void enlarge(int width, int height);

    static std::size_t strideFor(int width, int bitsPerPixel)
    {
        return (std::size_t(width) * std::size_t(bitsPerPixel) + 31) / 32 * 4;
    }

    /// Where picture row y of a picture height rows high lies in a BMP pixel array, counted in
    /// rows from its start: a bottom-up array starts with the bottom row.
    static int storedRow(int y, int height, bool topDown) { return topDown ? y : height - 1 - y; }

private:
    Bitmap(int width, int height, Layout layout);
    std::size_t rowOffset(int y) const
    {
        return m_stride * std::size_t(storedRow(y, m_height, m_layout.topDown));
    }
    void fillWhite(int fromX, int toX, int y);

    int m_width = 0;
    int m_height = 0;
    Layout m_layout;
    std::size_t m_stride = 0;
    std::unique_ptr<std::uint8_t[], files::MemoryRelease> m_pixels;
};

}
