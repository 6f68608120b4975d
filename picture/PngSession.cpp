#include "PngSession.h"

#include "Bitmap.h"
#include "CoverLimits.h"
#include "PictureMessages.h"
#include "PngFormat.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <exception>

namespace picture {

namespace {

    // The most chunks other than the pixels' that libpng keeps.
    constexpr png_uint_32 storedChunkLimit = 1000;
    // The ancillary chunks that libpng knows and a cover does not use, five bytes each.
    constexpr png_byte skippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0sBIT\0sCAL\0sPLT\0"
                                         "sRGB\0tEXt\0tIME\0zTXt\0oFFs\0pCAL";

    void readBytes(png_structp png, png_bytep data, png_size_t size)
    {
        auto& reading = *static_cast<PngReading*>(png_get_io_ptr(png));
        std::size_t got = 0;
        try {
            got = reading.source->readAt(reading.offset, data, size);
        } catch (const std::exception& error) {
            reading.failure.note(error.what());
        }
        reading.offset += got;
        if (got < size)
            png_error(png, messages::pictureEndsEarly);
    }

    bool readInfo(PngReading& reading)
    {
        if (setjmp(png_jmpbuf(reading.png)))
            return false;
        png_read_info(reading.png, reading.info);
        return true;
    }

}

PngSession::PngSession(const ByteSource& source)
{
    m_reading.source = &source;
    m_reading.png
        = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_reading.failure, onLibpngError, onLibpngWarning);
    if (m_reading.png)
        m_reading.info = png_create_info_struct(m_reading.png);
    if (!m_reading.info) {
        png_destroy_read_struct(&m_reading.png, nullptr, nullptr);
        throw base::Error(base::messages::systemError(ENOMEM));
    }
    png_set_read_fn(m_reading.png, &m_reading, readBytes);
    png_set_user_limits(m_reading.png, png_uint_32(maxPixels), png_uint_32(maxPixels));
    png_set_chunk_malloc_max(m_reading.png, png::chunkMemoryLimit);
    png_set_chunk_cache_max(m_reading.png, storedChunkLimit);
    // libpng allocates a text, profile or palette chunk at the length its header states, before
    // it reads a byte of it, so a false length of a gigabyte in a file of a few bytes costs a
    // gigabyte. A cover needs only its pixels, its transparency and its resolution; every other
    // chunk is skipped unread, through a small buffer.
    png_set_keep_unknown_chunks(m_reading.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(
        m_reading.png, PNG_HANDLE_CHUNK_NEVER, skippedChunks, int(sizeof skippedChunks / 5));
}

void PngSession::skipStreamChecksum()
{
#ifdef PNG_IGNORE_ADLER32
    png_set_option(m_reading.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
}

PngSession::~PngSession() { png_destroy_read_struct(&m_reading.png, &m_reading.info, nullptr); }

void PngSession::readHeaders(const std::string& name)
{
    if (!readInfo(m_reading))
        png::refuse(name, m_reading.failure.cause);
}

std::uint64_t PngSession::storedRowBytes() const
{
    const std::uint64_t sampleBits
        = std::uint64_t(png_get_bit_depth(png(), info())) * png_get_channels(png(), info());
    return (std::uint64_t(png_get_image_width(png(), info())) * sampleBits + 7) / 8;
}

void PngSession::refuseOversize(const std::string& name, std::uint32_t rows)
{
    const png_uint_32 width = png_get_image_width(png(), info());
    const png_uint_32 height = png_get_image_height(png(), info());
    const bool interlaced = png_get_interlace_type(png(), info()) != PNG_INTERLACE_NONE;
    // An interlaced file holds a row in pieces spread over the whole stream.
    const std::uint64_t decodedRows = rows == 0 || interlaced ? height : std::min(rows, height);
    const std::uint64_t decodedBytes = storedRowBytes() * decodedRows;
    if (const std::string cause = oversizeCause(width, height, decodedBytes, m_reading.source->size());
        !cause.empty())
        png::refuse(name, cause);
}

bool PngSession::recordsTransparency() const
{
    return (png_get_color_type(png(), info()) & PNG_COLOR_MASK_ALPHA) != 0
        || png_get_valid(png(), info(), PNG_INFO_tRNS) != 0;
}

}
