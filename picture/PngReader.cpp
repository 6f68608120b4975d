// PNG pictures read whole, or up to a row, through libpng. The functions that call libpng through
// setjmp hold no object with a destructor, as PngSession.h explains.

#include "PngReader.h"

#include "BmpWriter.h"
#include "PngChunkWalker.h"
#include "PngFormat.h"
#include "PngSession.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace picture {

namespace {

    // Every colour type and depth becomes 8-bit blue, green, red and, where the file records
    // transparency, alpha: the byte order of a BMP pixel. No gamma is applied: libpng corrects
    // gamma only when asked to.
    void setTransformations(PngReading& reading)
    {
        png_structp png = reading.png;
        png_infop info = reading.info;
        const png_byte colourType = png_get_color_type(png, info);
        if (png_get_bit_depth(png, info) == 16)
            png_set_scale_16(png);
        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        reading.passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
    }

    bool prepareTransformations(PngReading& reading)
    {
        if (setjmp(png_jmpbuf(reading.png)))
            return false;
        setTransformations(reading);
        return true;
    }

    // The pixels, row by row in every pass of the interlacing, and the chunks after them up to the
    // end. Row y of the bitmap starts at first + y * step.
    bool readPixelRows(PngReading& reading, std::uint8_t* first, std::ptrdiff_t step)
    {
        if (setjmp(png_jmpbuf(reading.png)))
            return false;
        const png_uint_32 height = png_get_image_height(reading.png, reading.info);
        for (int pass = 0; pass < reading.passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(reading.png, first + std::ptrdiff_t(y) * step, nullptr);
        png_read_end(reading.png, nullptr);
        return true;
    }

    // Rows 0 to lastRow, or in an interlaced file every row of every pass, of which row lastRow
    // goes to kept and every other row to scratch. Nothing after them is read or decompressed.
    bool readLeadingRows(PngReading& reading, png_uint_32 lastRow, std::uint8_t* kept, std::uint8_t* scratch)
    {
        if (setjmp(png_jmpbuf(reading.png)))
            return false;
        const png_uint_32 rows
            = reading.passes > 1 ? png_get_image_height(reading.png, reading.info) : lastRow + 1;
        for (int pass = 0; pass < reading.passes; ++pass)
            for (png_uint_32 y = 0; y < rows; ++y)
                png_read_row(reading.png, y == lastRow ? kept : scratch, nullptr);
        return true;
    }

    std::string colourTypeName(png_byte colourType)
    {
        switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            return "grayscale";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "grayscale with alpha";
        case PNG_COLOR_TYPE_PALETTE:
            return "palette";
        case PNG_COLOR_TYPE_RGB:
            return "truecolour";
        default:
            return "truecolour with alpha";
        }
    }

    // A PNG file opened up to its pixels, and the layout of its bitmap, that of a cover.
    struct OpenedPng {
        png_uint_32 width = 0;
        png_uint_32 height = 0;
        Bitmap::Layout layout;
    };

    // Reads the headers, checks the decoded data that a read of the first `rows` rows (0 for all)
    // needs against the file's size before libpng allocates its row buffers, and sets up the
    // transformations.
    OpenedPng openPng(PngSession& session, const std::string& name, png_uint_32 rows)
    {
        PngReading& reading = session.reading();
        session.readHeaders(name);
        OpenedPng opened;
        opened.width = png_get_image_width(reading.png, reading.info);
        opened.height = png_get_image_height(reading.png, reading.info);
        session.refuseOversize(name, rows);
        const bool withAlpha = session.recordsTransparency();
        if (!prepareTransformations(reading))
            png::refuse(name, reading.failure.cause);
        if (png_get_channels(reading.png, reading.info) != (withAlpha ? 4 : 3)
            || png_get_bit_depth(reading.png, reading.info) != 8)
            png::refuse(name, messages::colourTypeNotConverted);

        // The resolution, which no chunk after the pixels may set.
        png_uint_32 xResolution = 0;
        png_uint_32 yResolution = 0;
        int unit = PNG_RESOLUTION_UNKNOWN;
        png_get_pHYs(reading.png, reading.info, &xResolution, &yResolution, &unit);
        if (unit != PNG_RESOLUTION_METER)
            xResolution = yResolution = 0;
        if (withAlpha) {
            opened.layout.format.bitsPerPixel = 32;
            opened.layout.format.spareByte = 0xFF;
        }
        opened.layout.header = convertedHeader(withAlpha, xResolution, yResolution);
        return opened;
    }

}

Bitmap decodePng(const ByteSource& source, const std::string& name)
{
    PngSession session(source);
    PngReading& reading = session.reading();
    OpenedPng opened = openPng(session, name, 0);
    // The store starts black, padding included, and is backed by memory only as the rows come.
    Bitmap bitmap = Bitmap::black(int(opened.width), int(opened.height), std::move(opened.layout));
    const std::ptrdiff_t step = opened.height > 1 ? bitmap.row(1) - bitmap.row(0) : 0;
    if (!readPixelRows(reading, bitmap.row(0), step))
        png::refuse(name, reading.failure.cause);
    return bitmap;
}

Bitmap decodePngRow(const ByteSource& source, const std::string& name, int y, int width)
{
    PngSession session(source);
    PngReading& reading = session.reading();
    session.skipStreamChecksum();
    OpenedPng opened = openPng(session, name, png_uint_32(y) + 1);
    const int fullWidth = int(opened.width);
    Bitmap bitmap = Bitmap::black(std::min(width, fullWidth),
        int(std::min<std::int64_t>(std::int64_t(y) + 1, opened.height)), std::move(opened.layout));
    if (png_uint_32(y) >= opened.height || bitmap.isEmpty())
        return bitmap;
    // libpng hands out whole rows. Row y goes straight into the bitmap when the bitmap is as wide
    // as the picture; the rows before it, which are not kept, are decoded into the same place
    // unless interlacing fills row y in pieces across them.
    const std::size_t rowBytes = png_get_rowbytes(reading.png, reading.info);
    std::vector<std::uint8_t> wholeRow;
    std::uint8_t* kept = bitmap.row(y);
    if (bitmap.width() < fullWidth) {
        wholeRow.resize(rowBytes);
        kept = wholeRow.data();
    }
    std::vector<std::uint8_t> scratch;
    std::uint8_t* other = kept;
    if (reading.passes > 1) {
        scratch.resize(rowBytes);
        other = scratch.data();
    }
    if (!readLeadingRows(reading, png_uint_32(y), kept, other))
        png::refuse(name, reading.failure.cause);
    // libpng checks a chunk's CRC once it has read the chunk to its end. A read that stops
    // after its rows may stop inside a chunk, whose CRC is then checked here, so that the rows
    // it took from that chunk are as sound as the others.
    if (const std::string cause = PngChunkWalker(source, name).stoppedChunkCause(reading.offset);
        !cause.empty())
        png::refuse(name, cause);
    if (kept != bitmap.row(y))
        std::memcpy(bitmap.row(y), kept, std::size_t(bitmap.width()) * std::size_t(bitmap.bytesPerPixel()));
    return bitmap;
}

PictureFacts describePng(const ByteSource& source, const std::string& name)
{
    PngSession session(source);
    PngReading& reading = session.reading();
    session.readHeaders(name);
    PictureFacts facts;
    facts.format = png::formatName;
    facts.width = png_get_image_width(reading.png, reading.info);
    facts.height = png_get_image_height(reading.png, reading.info);
    const int depth = png_get_bit_depth(reading.png, reading.info);
    facts.bitsPerPixel = depth * png_get_channels(reading.png, reading.info);
    facts.compression = "deflate";
    const png_byte colourType = png_get_color_type(reading.png, reading.info);
    facts.details.emplace_back("Colour type", colourTypeName(colourType));
    facts.details.emplace_back("Bits per sample", std::to_string(depth));
    facts.details.emplace_back("Interlacing",
        png_get_interlace_type(reading.png, reading.info) == PNG_INTERLACE_ADAM7 ? "Adam7" : "none");
    std::string transparency = "none";
    if (colourType & PNG_COLOR_MASK_ALPHA)
        transparency = "alpha channel";
    else if (png_get_valid(reading.png, reading.info, PNG_INFO_tRNS))
        transparency
            = colourType == PNG_COLOR_TYPE_PALETTE ? "alpha for palette entries" : "one transparent colour";
    facts.details.emplace_back("Transparency", transparency);
    facts.details.emplace_back(
        "Cover saved as", session.recordsTransparency() ? "32 bits a pixel, with alpha" : "24 bits a pixel");
    facts.fileSize = source.size();
    return facts;
}

}
