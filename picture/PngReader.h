#pragma once

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureFacts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace picture {

/// Each PNG sample as stored, 16-bit samples narrowed to the nearest 8-bit value; no gamma or
/// colour correction.
Bitmap decodePng(const ByteSource& source, const std::string& name);
/// Pixels 0 to width - 1 of row y, in decodePng's layout: a bitmap of at most width by y + 1
/// pixels, cut to the picture's size, whose rows above y are black. A file that is not
/// interlaced is decompressed up to row y and no further, so the rest of it is never read; an
/// interlaced one holds each row in pieces across the whole file and is decompressed whole.
Bitmap decodePngRow(const ByteSource& source, const std::string& name, int y, int width);
/// Row y of a PNG file read from its left end to the right, a piece at a time: only as much of
/// the file is read and decompressed as the pixels asked for need, and a piece of memory holds
/// them, however wide the row is. Each chunk's CRC is checked before any of its bytes is
/// decompressed.
class PngRowStream {
public:
    virtual ~PngRowStream() = default;
    virtual int width() const = 0;
    /// The pixels' bytes as the file stores them: red, green, blue and, in a file with an alpha
    /// channel, alpha.
    virtual const Bitmap::Format& format() const = 0;
    /// The next count pixels of the row, which must lie inside it, into pixels.
    virtual void read(std::uint8_t* pixels, std::size_t count) = 0;
};

/// Row y of a PNG file as a stream, where the file allows one: 8-bit truecolour, with or
/// without alpha, not interlaced, and row y filtered by nothing or by its left neighbours, as
/// encode writes a carrier. Nothing for any other file, or where the picture has no row y;
/// decodePngRow reads those. A file whose headers or leading rows cannot be read is refused
/// with decodePngRow's messages, and so is a damaged part of row y when the stream reaches it.
std::unique_ptr<PngRowStream> openPngRow(const ByteSource& source, const std::string& name, int y);

/// What a PNG file's headers say, read without decoding its pixels. A file whose headers cannot be
/// read is refused as decodePng refuses it.
PictureFacts describePng(const ByteSource& source, const std::string& name);

}
