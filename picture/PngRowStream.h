#pragma once

#include "Bitmap.h"
#include "ByteSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace picture {

/// Row y of a PNG file read from its left end to the right, a piece at a time: only as much of
/// the file is read and decompressed as the pixels asked for need, and a piece of memory holds
/// them, however wide the row is. What it reads it decides as libpng's reader does, with zlib's
/// inflate, which libpng uses, fed the same pieces of the stream; it refuses in libpng's words.
/// Each chunk's CRC is checked before any of its bytes is decompressed.
class PngRowStream {
public:
    virtual ~PngRowStream() = default;
    /// The 256 colours a palette file's indices stand for: the file's palette, and black past
    /// its end, as libpng reads an index past it.
    using Palette = std::array<Colour, 256>;

    virtual int width() const = 0;
    /// The pixels' bytes as a truecolour file stores them: red, green, blue and, in a file with
    /// an alpha channel, alpha. A palette file's pixels are an index byte each, and its format
    /// is that of 24 bits, unused.
    virtual const Bitmap::Format& format() const = 0;
    /// The palette of a palette file; none for a truecolour one.
    virtual const Palette* palette() const { return nullptr; }
    std::size_t bytesPerPixel() const { return palette() ? 1 : std::size_t(format().bitsPerPixel / 8); }
    /// The colour of one pixel as read.
    Colour colourOf(const std::uint8_t* pixel) const
    {
        const Palette* colours = palette();
        return colours ? (*colours)[*pixel] : format().load(pixel);
    }
    /// The next count pixels of the row, which must lie inside it, into pixels, bytesPerPixel()
    /// bytes each.
    virtual void read(std::uint8_t* pixels, std::size_t count) = 0;
    /// Reads the row to its end, and where it is the picture's last row, the rest of the stream
    /// as libpng does after the last row; refuses what libpng would refuse there. A read of row y
    /// that is finished has decided what decodePngRow decides for row y. Nothing may be read
    /// after.
    virtual void finish() = 0;
    /// Whether what finish() decides was decided when the row was opened: a file that it
    /// refuses was refused then, so that the first pixel read may be shown at once.
    virtual bool decidedWhenOpened() const { return false; }
};

/// Row y of a PNG file as a stream, where the file allows one: 8-bit truecolour, with or
/// without alpha, or 8-bit palette indices, not interlaced, and row y filtered by nothing or by its left
/// neighbours, as encode writes a carrier. Nothing for any other file, or where the picture has no row y;
/// decodePngRow reads those. A file whose headers or leading rows cannot be read is refused
/// as decodePngRow refuses it, and so is a damaged part of row y when the stream reaches it.
std::unique_ptr<PngRowStream> openPngRow(const ByteSource& source, const std::string& name, int y);

}
