// Carrier pictures as PNG through libpng. As in the reader, libpng leaves a failing call with
// longjmp, so the functions that call it through setjmp hold no object with a destructor: what
// they share with the callbacks lies in PngWriting, and the output and the row buffer live in
// the caller's frame.

#include "PngWriter.h"

#include "BmpFields.h"
#include "LibpngFailure.h"
#include "PictureMessages.h"
#include "PngFormat.h"
#include "base/Error.h"
#include "base/Messages.h"
#include "files/FileSystem.h"

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <zlib.h>

namespace picture {

namespace {

    // Measured on the carriers of 4 MiB and 16 MiB texts (bench/, "PNG carriers" in the
    // README): a carrier is white rows and one row of text bytes between zeros. Level 3 without
    // row filters makes it about 1/80 of the BMP file in about the time of the durable BMP save;
    // levels 1 and 2 are no faster and larger, level 4 and up take twice as long for files a few
    // megabytes smaller, run-length matching alone is twice as large, and the adaptive filters
    // triple the time and grow the file.
    constexpr int compressionLevel = 3;
    constexpr int compressionStrategy = Z_DEFAULT_STRATEGY;

    struct PngWriting {
        png_structp png = nullptr;
        png_infop info = nullptr;
        std::vector<std::uint8_t>* output = nullptr;
        LibpngFailure failure;
    };

    void writeBytes(png_structp png, png_bytep data, png_size_t size)
    {
        auto& writing = *static_cast<PngWriting*>(png_get_io_ptr(png));
        try {
            writing.output->insert(writing.output->end(), data, data + size);
        } catch (const std::exception&) {
            writing.failure.note(std::strerror(ENOMEM));
            png_error(png, writing.failure.cause);
        }
    }

    void flushBytes(png_structp) { }

    std::uint32_t headerField(const SavedHeader& header, std::size_t offset)
    {
        const std::vector<std::uint8_t>& info = header.infoHeader;
        if (info.size() < offset + 4)
            return 0;
        return std::uint32_t(info[offset]) | std::uint32_t(info[offset + 1]) << 8
            | std::uint32_t(info[offset + 2]) << 16 | std::uint32_t(info[offset + 3]) << 24;
    }

    // How the bitmap's rows reach libpng: as they lie in the store where its pixels are blue,
    // green, red and, with alpha, alpha; otherwise each row rearranged first.
    bool rowsAsStored(const Bitmap::Format& format, bool withAlpha)
    {
        const bool bgr = format.blueByte == 0 && format.greenByte == 1 && format.redByte == 2;
        return bgr && (format.bitsPerPixel == 24 || (withAlpha && format.alphaByte() == 3));
    }

    bool writeAll(PngWriting& writing, const Bitmap& bitmap, bool withAlpha, std::uint8_t* rearranged)
    {
        if (setjmp(png_jmpbuf(writing.png)))
            return false;
        png_structp png = writing.png;
        png_infop info = writing.info;
        const auto width = png_uint_32(bitmap.width());
        const auto height = png_uint_32(bitmap.height());
        // libpng refuses rows wider than a million pixels unless told otherwise; a carrier may be
        // as wide as the pixel cap allows.
        png_set_user_limits(png, png_uint_32(maxPixels), png_uint_32(maxPixels));
        png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
            PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        const SavedHeader& header = bitmap.savedHeader();
        const std::uint32_t xResolution = headerField(header, bmp::infoHeader::xPixelsPerMetre);
        const std::uint32_t yResolution = headerField(header, bmp::infoHeader::yPixelsPerMetre);
        if (xResolution != 0 && yResolution != 0)
            png_set_pHYs(png, info, xResolution, yResolution, PNG_RESOLUTION_METER);
        png_set_compression_level(png, compressionLevel);
        png_set_compression_strategy(png, compressionStrategy);
        // libpng's output arrives in pieces of this size, each an IDAT chunk.
        png_set_compression_buffer_size(png, png::pixelPiece);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png, info);

        const Bitmap::Format& format = bitmap.format();
        const bool asStored = rowsAsStored(format, withAlpha);
        if (asStored)
            png_set_bgr(png);
        const int bytes = bitmap.bytesPerPixel();
        const int alpha = format.alphaByte();
        for (png_uint_32 y = 0; y < height; ++y) {
            const std::uint8_t* row = bitmap.row(int(y));
            if (!asStored) {
                std::uint8_t* out = rearranged;
                for (png_uint_32 x = 0; x < width; ++x, row += bytes) {
                    *out++ = row[format.redByte];
                    *out++ = row[format.greenByte];
                    *out++ = row[format.blueByte];
                    if (withAlpha)
                        *out++ = row[alpha];
                }
                row = rearranged;
            }
            png_write_row(png, row);
        }
        png_write_end(png, nullptr);
        return true;
    }

}

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> output;
    PngWriting writing;
    writing.output = &output;
    writing.png
        = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing.failure, onLibpngError, onLibpngWarning);
    if (writing.png)
        writing.info = png_create_info_struct(writing.png);
    if (!writing.info) {
        png_destroy_write_struct(&writing.png, nullptr);
        throw base::Error(base::messages::systemError(ENOMEM));
    }
    png_set_write_fn(writing.png, &writing, writeBytes, flushBytes);
    const bool withAlpha = bitmap.format().alphaByte() >= 0;
    std::vector<std::uint8_t> rearranged;
    if (!rowsAsStored(bitmap.format(), withAlpha))
        rearranged.resize(std::size_t(bitmap.width()) * (withAlpha ? 4 : 3));
    const bool written = writeAll(writing, bitmap, withAlpha, rearranged.data());
    png_destroy_write_struct(&writing.png, &writing.info);
    if (!written)
        throw base::Error(messages::pngNotMade(writing.failure.cause));
    return output;
}

void savePngFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf)
{
    if (bitmap.isEmpty()) {
        files::writeFileDurably(path, {}, attributesOf);
        return;
    }
    const std::vector<std::uint8_t> bytes = encodePng(bitmap);
    const std::array<std::span<const std::uint8_t>, 1> parts { std::span<const std::uint8_t>(bytes) };
    files::writeFileDurably(path, parts, attributesOf);
}

}
