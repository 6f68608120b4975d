#pragma once

#include "Bitmap.h"
#include "ByteSource.h"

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
    virtual int width() const = 0;
    /// The pixels' bytes as the file stores them: red, green, blue and, in a file with an alpha
    /// channel, alpha.
    virtual const Bitmap::Format& format() const = 0;
    /// The next count pixels of the row, which must lie inside it, into pixels.
    virtual void read(std::uint8_t* pixels, std::size_t count) = 0;
    /// Reads the row to its end, and where it is the picture's last row, the rest of the stream
    /// as libpng does after the last row; refuses what libpng would refuse there. A read of row y
    /// that is finished has decided what decodePngRow decides for row y. Nothing may be read
    /// after.
    virtual void finish() = 0;
};

/// Row y of a PNG file as a stream, where the file allows one: 8-bit truecolour, with or
/// without alpha, not interlaced, and row y filtered by nothing or by its left neighbours, as
/// encode writes a carrier. Nothing for any other file, or where the picture has no row y;
/// decodePngRow reads those. A file whose headers or leading rows cannot be read is refused
/// as decodePngRow refuses it, and so is a damaged part of row y when the stream reaches it.
std::unique_ptr<PngRowStream> openPngRow(const ByteSource& source, const std::string& name, int y);

}
