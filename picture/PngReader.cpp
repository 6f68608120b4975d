// PNG covers through libpng. libpng leaves a failing call with longjmp, which skips C++
// destructors, so the functions that call it through setjmp hold no object with a destructor:
// everything they share with libpng's callbacks lies in PngReading, and every C++ object (the
// bitmap, the row table, the libpng structures' owner) lives in the caller's frame, which longjmp
// never leaves.

#include "PngReader.h"

#include "BmpWriter.h"
#include "CoverLimits.h"
#include "LibpngFailure.h"
#include "PictureMessages.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <optional>
#include <png.h>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace picture {

namespace {

    constexpr const char* formatName = "PNG";

    // The most libpng may allocate for one ancillary chunk, such as a decompressed text or
    // colour profile, and the most ancillary chunks it keeps.
    constexpr png_alloc_size_t chunkMemoryLimit = png_alloc_size_t(8) << 20;
    constexpr png_uint_32 storedChunkLimit = 1000;
    // The ancillary chunks that libpng knows and a cover does not use, five bytes each.
    constexpr png_byte skippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0sBIT\0sCAL\0sPLT\0"
                                         "sRGB\0tEXt\0tIME\0zTXt\0oFFs\0pCAL";

    // What a PNG read shares with libpng's callbacks. Plain data only: see the file's comment.
    struct PngReading {
        png_structp png = nullptr;
        png_infop info = nullptr;
        const ByteSource* source = nullptr;
        std::uint64_t offset = 0;
        int passes = 1; // of the interlacing
        LibpngFailure failure;
    };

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

    // Owns libpng's structures for one read and sets the limits that hold for every file.
    class PngSession {
    public:
        explicit PngSession(const ByteSource& source)
        {
            m_reading.source = &source;
            m_reading.png = png_create_read_struct(
                PNG_LIBPNG_VER_STRING, &m_reading.failure, onLibpngError, onLibpngWarning);
            if (m_reading.png)
                m_reading.info = png_create_info_struct(m_reading.png);
            if (!m_reading.info) {
                png_destroy_read_struct(&m_reading.png, nullptr, nullptr);
                throw base::Error(base::messages::systemError(ENOMEM));
            }
            png_set_read_fn(m_reading.png, &m_reading, readBytes);
            png_set_user_limits(m_reading.png, png_uint_32(maxPixels), png_uint_32(maxPixels));
            png_set_chunk_malloc_max(m_reading.png, chunkMemoryLimit);
            png_set_chunk_cache_max(m_reading.png, storedChunkLimit);
            // libpng allocates a text, profile or palette chunk at the length its header states,
            // before it reads a byte of it, so a false length of a gigabyte in a file of a few
            // bytes costs a gigabyte. A cover needs only its pixels, its transparency and its
            // resolution; every other chunk is skipped unread, through a small buffer.
            png_set_keep_unknown_chunks(m_reading.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
            png_set_keep_unknown_chunks(
                m_reading.png, PNG_HANDLE_CHUNK_NEVER, skippedChunks, int(sizeof skippedChunks / 5));
        }
        ~PngSession() { png_destroy_read_struct(&m_reading.png, &m_reading.info, nullptr); }
        PngSession(const PngSession&) = delete;
        PngSession& operator=(const PngSession&) = delete;

        PngReading& reading() { return m_reading; }

    private:
        PngReading m_reading;
    };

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

    // The chunks before the pixels. False, with the cause noted, where libpng refuses them.
    bool readHeaderChunks(PngReading& reading)
    {
        if (setjmp(png_jmpbuf(reading.png)))
            return false;
        png_read_info(reading.png, reading.info);
        return true;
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

    [[noreturn]] void refuse(const std::string& name, const std::string& cause)
    {
        throw base::Error(messages::unreadablePicture(formatName, name, cause));
    }

    bool recordsTransparency(png_structp png, png_infop info)
    {
        return (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0
            || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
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

}

namespace {

    std::uint32_t bigEndian32(const std::uint8_t* bytes)
    {
        std::uint32_t value = bytes[0];
        value = value << 8 | bytes[1];
        value = value << 8 | bytes[2];
        value = value << 8 | bytes[3];
        return value;
    }

    constexpr std::uint64_t signatureSize = 8;
    // A chunk's length, type and CRC around its data.
    constexpr std::uint64_t chunkHeaderSize = 8;
    constexpr std::uint64_t chunkFrameSize = 12;

    // Whether the chunk at `at`, whose data are `length` bytes long, is whole and matches its
    // CRC: empty if so, else libpng's words for what is wrong. The type and data that the CRC
    // covers are read in pieces.
    std::string chunkCrcCause(const ByteSource& source, std::uint64_t at, std::uint32_t length)
    {
        std::array<std::uint8_t, 4> type {};
        if (source.readAt(at + 4, type.data(), type.size()) != type.size())
            return messages::pictureEndsEarly;
        const std::uint64_t end = at + chunkFrameSize + length;
        std::vector<std::uint8_t> piece(
            std::size_t(std::min<std::uint64_t>(std::uint64_t(length) + 4, 1 << 16)));
        uLong crc = crc32(0, nullptr, 0);
        for (std::uint64_t covered = at + 4; covered < end - 4;) {
            const auto want = std::size_t(std::min<std::uint64_t>(piece.size(), end - 4 - covered));
            if (source.readAt(covered, piece.data(), want) != want)
                return messages::pictureEndsEarly;
            crc = crc32(crc, piece.data(), uInt(want));
            covered += want;
        }
        std::array<std::uint8_t, 4> stored {};
        if (source.readAt(end - 4, stored.data(), stored.size()) != stored.size())
            return messages::pictureEndsEarly;
        if (crc != bigEndian32(stored.data()))
            return messages::chunkCrcError(std::string(type.begin(), type.end()));
        return {};
    }

    // libpng checks a chunk's CRC once it has read the chunk to its end. A read that stops after
    // its rows may stop inside a chunk, whose CRC is then checked here, so that the rows it took
    // from that chunk are as sound as the others. stop is the offset after the last byte libpng
    // read; the chunks before it are walked by their lengths from the signature on.
    std::string stoppedChunkCause(const ByteSource& source, std::uint64_t stop)
    {
        std::uint64_t at = signatureSize;
        std::array<std::uint8_t, chunkHeaderSize> header {};
        while (source.readAt(at, header.data(), header.size()) == header.size()) {
            const std::uint32_t length = bigEndian32(header.data());
            const std::uint64_t end = at + chunkFrameSize + length;
            if (end <= stop) {
                at = end;
                continue;
            }
            return chunkCrcCause(source, at, length);
        }
        return {};
    }

    // A PNG file opened up to its pixels, and the layout of its bitmap, that of a cover.
    struct OpenedPng {
        png_uint_32 width = 0;
        png_uint_32 height = 0;
        Bitmap::Layout layout;
    };

    // What the compressed stream must decompress to for one row, its filter byte aside.
    std::uint64_t streamRowBytes(PngReading& reading)
    {
        const std::uint64_t sampleBits = std::uint64_t(png_get_bit_depth(reading.png, reading.info))
            * png_get_channels(reading.png, reading.info);
        return (std::uint64_t(png_get_image_width(reading.png, reading.info)) * sampleBits + 7) / 8;
    }

    // Refuses a file whose header announces more than its bytes can hold, once the headers are
    // read: the decoded data that a read of the first `rows` rows (0 for all) needs are checked
    // against the file's size before anything is allocated for them.
    void refuseOversize(
        PngReading& reading, const ByteSource& source, const std::string& name, png_uint_32 rows)
    {
        const png_uint_32 width = png_get_image_width(reading.png, reading.info);
        const png_uint_32 height = png_get_image_height(reading.png, reading.info);
        const bool interlaced = png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_NONE;
        // An interlaced file holds a row in pieces spread over the whole stream.
        const std::uint64_t decodedRows = rows == 0 || interlaced ? height : std::min(rows, height);
        const std::uint64_t decodedBytes = streamRowBytes(reading) * decodedRows;
        if (const std::string cause = oversizeCause(width, height, decodedBytes, source.size());
            !cause.empty())
            refuse(name, cause);
    }

    // Reads the headers, checks the decoded data that a read of the first `rows` rows (0 for all)
    // needs against the file's size before libpng allocates its row buffers, and sets up the
    // transformations.
    OpenedPng openPng(
        PngReading& reading, const ByteSource& source, const std::string& name, png_uint_32 rows)
    {
        if (!readHeaderChunks(reading))
            refuse(name, reading.failure.cause);
        OpenedPng opened;
        opened.width = png_get_image_width(reading.png, reading.info);
        opened.height = png_get_image_height(reading.png, reading.info);
        refuseOversize(reading, source, name, rows);
        const bool withAlpha = recordsTransparency(reading.png, reading.info);
        if (!prepareTransformations(reading))
            refuse(name, reading.failure.cause);
        if (png_get_channels(reading.png, reading.info) != (withAlpha ? 4 : 3)
            || png_get_bit_depth(reading.png, reading.info) != 8)
            refuse(name, messages::colourTypeNotConverted);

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
    OpenedPng opened = openPng(reading, source, name, 0);
    // The store starts black, padding included, and is backed by memory only as the rows come.
    Bitmap bitmap = Bitmap::black(int(opened.width), int(opened.height), std::move(opened.layout));
    const std::ptrdiff_t step = opened.height > 1 ? bitmap.row(1) - bitmap.row(0) : 0;
    if (!readPixelRows(reading, bitmap.row(0), step))
        refuse(name, reading.failure.cause);
    return bitmap;
}

Bitmap decodePngRow(const ByteSource& source, const std::string& name, int y, int width)
{
    PngSession session(source);
    PngReading& reading = session.reading();
#ifdef PNG_IGNORE_ADLER32
    // The stream's checksum follows its last row, which a read of the leading rows never
    // reaches; the chunks' own CRCs are still checked.
    png_set_option(reading.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    OpenedPng opened = openPng(reading, source, name, png_uint_32(y) + 1);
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
        refuse(name, reading.failure.cause);
    if (const std::string cause = stoppedChunkCause(source, reading.offset); !cause.empty())
        refuse(name, cause);
    if (kept != bitmap.row(y))
        std::memcpy(bitmap.row(y), kept, std::size_t(bitmap.width()) * std::size_t(bitmap.bytesPerPixel()));
    return bitmap;
}

namespace {

    constexpr std::array<std::uint8_t, 4> pixelChunkType { 'I', 'D', 'A', 'T' };
    constexpr std::uint32_t largestChunk = 0x7FFFFFFF;
    // The most of a pixel chunk read at once: a chunk of 256 KiB, as encode writes them, with its
    // type and CRC. A larger chunk is read in pieces of this size, once for its CRC and again for
    // its data.
    constexpr std::size_t inputPiece = (std::size_t(1) << 18) + 8;
    // Rows before the one read are decompressed into this much memory, a piece at a time.
    constexpr std::size_t skippedPiece = std::size_t(1) << 18;

    enum RowFilter : std::uint8_t { none = 0, sub = 1, filterCount = 5 };

    // Why the zlib header of a pixel stream, its first two bytes, is not one that zlib takes,
    // in zlib's words; empty where it is.
    std::string streamHeaderCause(std::uint8_t method, std::uint8_t flags)
    {
        if ((unsigned(method) << 8 | flags) % 31 != 0)
            return messages::pixelStreamError("incorrect header check");
        if ((method & 0x0F) != Z_DEFLATED)
            return messages::pixelStreamError("unknown compression method");
        if ((method >> 4) + 8 > MAX_WBITS)
            return messages::pixelStreamError("invalid window size");
        if (flags & 0x20)
            return messages::pixelStreamError("missing LZ dictionary");
        return {};
    }

    // ISA-L's failures of a pixel stream, in zlib's words as libpng gives them.
    std::string inflateCause(int status)
    {
        switch (status) {
        case ISAL_INVALID_BLOCK:
            return messages::pixelStreamError("invalid block type");
        case ISAL_INVALID_SYMBOL:
            return messages::pixelStreamError("invalid literal/length code");
        case ISAL_INVALID_LOOKBACK:
            return messages::pixelStreamError("invalid distance too far back");
        default:
            return messages::pixelStreamError("damaged LZ stream");
        }
    }

    // Where a PNG file's pixel data start, and how its rows are laid out, as its headers say.
    struct RowStart {
        std::uint64_t firstChunk = 0; // the offset of the first pixel chunk
        png_uint_32 width = 0;
        int bytesPerPixel = 3;
    };

    // The pixel data of a file that is not interlaced, inflated in order with ISA-L from the
    // chunks as they come. libpng hands out whole rows, and keeps two of them, each as large as
    // a carrier's text pixels; this reads a row a piece at a time, in about half the time zlib
    // takes.
    class InflatedRow final : public PngRowStream {
    public:
        InflatedRow(const ByteSource& source, std::string name, const RowStart& start)
            : m_source(source)
            , m_name(std::move(name))
            , m_width(int(start.width))
            , m_bytesPerPixel(std::size_t(start.bytesPerPixel))
            , m_rowBytes(std::uint64_t(start.width) * m_bytesPerPixel)
        {
            m_format.redByte = 0;
            m_format.blueByte = 2;
            m_format.bitsPerPixel = start.bytesPerPixel * 8;
            if (start.bytesPerPixel == 4)
                m_format.spareByte = 0xFF;
            isal_inflate_init(&m_stream);
            // Raw deflate, after the zlib header that inflateInto checks. The stream's checksum
            // follows its last row, which a read of the leading rows never reaches, so it is not
            // computed; the chunks' own CRCs are checked.
            m_stream.crc_flag = ISAL_DEFLATE;
            enterChunk(start.firstChunk);
        }

        int width() const override { return m_width; }
        const Bitmap::Format& format() const override { return m_format; }

        void read(std::uint8_t* pixels, std::size_t count) override
        {
            const std::uint64_t bytes = std::uint64_t(count) * m_bytesPerPixel;
            if (bytes > m_rowBytes - m_rowDone)
                throw std::out_of_range("PNG row stream: pixels past the end of the row");
            inflateInto(pixels, std::size_t(bytes));
            if (m_filter == sub)
                addLeftNeighbours(pixels, std::size_t(bytes));
            m_rowDone += bytes;
        }

        // Decompresses the rows before row y, checking their filter bytes as libpng does, and
        // the filter byte of row y. False where row y's filter needs the row above it.
        bool startRow(int y)
        {
            std::vector<std::uint8_t> skipped(std::size_t(std::min<std::uint64_t>(m_rowBytes, skippedPiece)));
            for (int row = 0; row <= y; ++row) {
                std::uint8_t filter = 0;
                inflateInto(&filter, 1);
                if (filter >= filterCount)
                    refuse(m_name, messages::badRowFilter);
                if (row == y) {
                    m_filter = filter;
                    return filter == none || filter == sub;
                }
                for (std::uint64_t done = 0; done < m_rowBytes;) {
                    const auto piece
                        = std::size_t(std::min<std::uint64_t>(skipped.size(), m_rowBytes - done));
                    inflateInto(skipped.data(), piece);
                    done += piece;
                }
            }
            return false;
        }

    private:
        // Reads the header of the chunk at `at`, which must be a pixel chunk, and checks its CRC
        // before any of its data reach zlib.
        void enterChunk(std::uint64_t at)
        {
            std::array<std::uint8_t, chunkHeaderSize> header {};
            if (m_source.readAt(at, header.data(), header.size()) != header.size())
                refuse(m_name, messages::pictureEndsEarly);
            const std::uint32_t length = bigEndian32(header.data());
            if (length > largestChunk)
                refuse(m_name, messages::chunkLengthOutOfRange);
            if (!std::equal(pixelChunkType.begin(), pixelChunkType.end(), header.begin() + 4))
                refuse(m_name, messages::pixelDataEndEarly);
            m_chunk = at;
            m_chunkLength = length;
            m_chunkRead = 0;
            if (std::size_t(length) + chunkHeaderSize <= inputPiece) {
                // The type, the data and the CRC in one read.
                m_input.resize(std::size_t(length) + chunkHeaderSize);
                if (m_source.readAt(at + 4, m_input.data(), m_input.size()) != m_input.size())
                    refuse(m_name, messages::pictureEndsEarly);
                const uLong crc = crc32(0, m_input.data(), uInt(length + 4));
                if (crc != bigEndian32(m_input.data() + length + 4))
                    refuse(m_name, messages::chunkCrcError("IDAT"));
                m_stream.next_in = m_input.data() + 4;
                m_stream.avail_in = length;
                m_chunkRead = length;
                return;
            }
            if (const std::string cause = chunkCrcCause(m_source, at, length); !cause.empty())
                refuse(m_name, cause);
        }

        // More of the compressed stream for zlib, once it has taken all it was given.
        void nextInput()
        {
            if (m_chunkRead == m_chunkLength) {
                enterChunk(m_chunk + chunkFrameSize + m_chunkLength);
                return;
            }
            const auto piece = std::size_t(std::min<std::uint64_t>(inputPiece, m_chunkLength - m_chunkRead));
            m_input.resize(piece);
            if (m_source.readAt(m_chunk + chunkHeaderSize + m_chunkRead, m_input.data(), piece) != piece)
                refuse(m_name, messages::pictureEndsEarly);
            m_stream.next_in = m_input.data();
            m_stream.avail_in = std::uint32_t(piece);
            m_chunkRead += piece;
        }

        // The next bytes of the stream, the zlib header taken first.
        void inflateInto(std::uint8_t* out, std::size_t size)
        {
            while (m_headerBytes < m_header.size()) {
                if (m_stream.avail_in == 0) {
                    nextInput();
                    continue;
                }
                m_header[m_headerBytes++] = *m_stream.next_in++;
                --m_stream.avail_in;
                if (m_headerBytes == m_header.size()) {
                    if (const std::string cause = streamHeaderCause(m_header[0], m_header[1]); !cause.empty())
                        refuse(m_name, cause);
                    // No distance may reach back further than the window the header states.
                    m_stream.hist_bits = std::uint32_t(m_header[0] >> 4) + 8;
                }
            }
            m_stream.next_out = out;
            m_stream.avail_out = std::uint32_t(size);
            while (m_stream.avail_out > 0) {
                if (m_stream.block_state == ISAL_BLOCK_FINISH)
                    refuse(m_name, messages::pixelDataEndEarly);
                // ISA-L may hold input and output of its own, so it is asked first; it gets more
                // input once it has made no progress with what it has.
                const std::uint32_t inBefore = m_stream.avail_in;
                const std::uint32_t outBefore = m_stream.avail_out;
                if (const int status = isal_inflate(&m_stream); status < 0)
                    refuse(m_name, inflateCause(status));
                if (m_stream.avail_out != outBefore || m_stream.block_state == ISAL_BLOCK_FINISH)
                    continue;
                if (m_stream.avail_in == 0)
                    nextInput();
                else if (m_stream.avail_in == inBefore)
                    refuse(m_name, inflateCause(0));
            }
        }

        // Undoes the filter that stores each byte less the byte of the pixel to its left.
        void addLeftNeighbours(std::uint8_t* bytes, std::size_t size)
        {
            const std::size_t step = m_bytesPerPixel;
            const std::size_t first = std::min(size, step);
            for (std::size_t i = 0; i < first; ++i)
                bytes[i] = std::uint8_t(bytes[i] + m_left[i]);
            for (std::size_t i = step; i < size; ++i)
                bytes[i] = std::uint8_t(bytes[i] + bytes[i - step]);
            // The last pixel's bytes, or as many as this piece had, after those kept before.
            std::array<std::uint8_t, 4> left {};
            std::copy(m_left.begin() + first, m_left.begin() + step, left.begin());
            std::copy(bytes + size - first, bytes + size, left.begin() + (step - first));
            m_left = left;
        }

        const ByteSource& m_source;
        std::string m_name;
        inflate_state m_stream {};
        std::array<std::uint8_t, 2> m_header {}; // the zlib header
        std::size_t m_headerBytes = 0;
        std::vector<std::uint8_t> m_input;
        std::uint64_t m_chunk = 0;
        std::uint32_t m_chunkLength = 0;
        std::uint64_t m_chunkRead = 0; // the data bytes of the chunk read into m_input so far
        int m_width;
        std::size_t m_bytesPerPixel;
        Bitmap::Format m_format;
        std::uint64_t m_rowBytes;
        std::uint64_t m_rowDone = 0;
        std::uint8_t m_filter = none;
        std::array<std::uint8_t, 4> m_left {}; // the bytes of the pixel left of the next one
    };

    // The headers of a file whose row y can be streamed, read by libpng, which checks them as
    // for a whole load; nothing for any other file.
    std::optional<RowStart> findRowStart(const ByteSource& source, const std::string& name, int y)
    {
        PngSession session(source);
        PngReading& reading = session.reading();
        if (!readHeaderChunks(reading))
            refuse(name, reading.failure.cause);
        const png_byte colourType = png_get_color_type(reading.png, reading.info);
        if (png_get_interlace_type(reading.png, reading.info) != PNG_INTERLACE_NONE
            || png_get_bit_depth(reading.png, reading.info) != 8
            || (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGB_ALPHA) || y < 0
            || png_uint_32(y) >= png_get_image_height(reading.png, reading.info))
            return std::nullopt;
        refuseOversize(reading, source, name, png_uint_32(y) + 1);
        // libpng stops its read of the headers just after the header of the first pixel chunk.
        std::array<std::uint8_t, chunkHeaderSize> header {};
        if (reading.offset < signatureSize + chunkHeaderSize
            || source.readAt(reading.offset - chunkHeaderSize, header.data(), header.size()) != header.size()
            || !std::equal(pixelChunkType.begin(), pixelChunkType.end(), header.begin() + 4))
            return std::nullopt;
        RowStart start;
        start.firstChunk = reading.offset - chunkHeaderSize;
        start.width = png_get_image_width(reading.png, reading.info);
        start.bytesPerPixel = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 3;
        return start;
    }

}

std::unique_ptr<PngRowStream> openPngRow(const ByteSource& source, const std::string& name, int y)
{
    const std::optional<RowStart> start = findRowStart(source, name, y);
    if (!start)
        return nullptr;
    auto row = std::make_unique<InflatedRow>(source, name, *start);
    if (!row->startRow(y))
        return nullptr;
    return row;
}

PictureFacts describePng(const ByteSource& source, const std::string& name)
{
    PngSession session(source);
    PngReading& reading = session.reading();
    if (!readHeaderChunks(reading))
        refuse(name, reading.failure.cause);
    PictureFacts facts;
    facts.format = formatName;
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
    facts.details.emplace_back("Cover saved as",
        recordsTransparency(reading.png, reading.info) ? "32 bits a pixel, with alpha" : "24 bits a pixel");
    facts.fileSize = source.size();
    return facts;
}

}
