// JPEG covers through libjpeg-turbo. Its default error handler ends the process, so ours leaves a
// failing call with longjmp instead, which skips C++ destructors: the functions that call the
// library through setjmp hold no object with a destructor. Everything they share with the
// library's callbacks lies in JpegReading, and every C++ object (the bitmap, the row table, the
// owner of the library's state) lives in the caller's frame, which longjmp never leaves.

#include "JpegReader.h"

#include "BmpWriter.h"
#include "CoverLimits.h"
#include "PictureMessages.h"
#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jerror.h needs the configuration that jpeglib.h includes.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace picture {

namespace {

    constexpr const char* formatName = "JPEG";

    // A progressive file may split its data into many scans, and each scan passes over the whole
    // picture; a few bytes a scan would make a small file take minutes. Real files have about ten.
    // Both the count of scans and the work they make, scans × pixels, are bounded: the largest
    // picture may have 16 scans, a photograph of 24 megapixels all 256.
    constexpr int scanLimit = 256;
    constexpr std::uint64_t scanWorkLimit = std::uint64_t(16) * maxPixels;

    // The bytes of a file in order, read a piece at a time.
    class ByteStream {
    public:
        ByteStream(const ByteSource& source, std::uint64_t start) : m_source(source), m_offset(start) { }
        // The next byte, or -1 at the end.
        int next()
        {
            if (m_at == m_end && !refill())
                return -1;
            return m_piece[m_at++];
        }
        // Moves past the next 0xFF byte; false where the file ends first.
        bool passByteFF()
        {
            for (;;) {
                if (m_at == m_end && !refill())
                    return false;
                const void* found = std::memchr(m_piece.data() + m_at, 0xFF, m_end - m_at);
                if (found) {
                    m_at = std::size_t(static_cast<const std::uint8_t*>(found) - m_piece.data()) + 1;
                    return true;
                }
                m_at = m_end;
            }
        }
        void skip(std::uint64_t count)
        {
            const std::uint64_t buffered = m_end - m_at;
            if (count <= buffered) {
                m_at += std::size_t(count);
                return;
            }
            m_offset += count - buffered;
            m_at = m_end = 0;
        }

    private:
        bool refill()
        {
            m_end
                = m_offset < m_source.size() ? m_source.readAt(m_offset, m_piece.data(), m_piece.size()) : 0;
            m_offset += m_end;
            m_at = 0;
            return m_end > 0;
        }

        const ByteSource& m_source;
        std::uint64_t m_offset;
        std::array<std::uint8_t, 1 << 16> m_piece {};
        std::size_t m_at = 0;
        std::size_t m_end = 0;
    };

    // The start-of-scan markers of a JPEG file, counted without decoding: segments are skipped by
    // their lengths, so that a thumbnail inside one does not count, and the entropy-coded data
    // after each scan header is searched for the next marker, where 0xFF 0x00 is a stuffed byte
    // and the restart markers belong to the data.
    std::uint64_t scanCount(const ByteSource& source)
    {
        constexpr int startOfScan = 0xDA;
        constexpr int endOfImage = 0xD9;
        ByteStream bytes(source, 2);
        std::uint64_t scans = 0;
        while (bytes.passByteFF()) {
            int marker = bytes.next();
            while (marker == 0xFF)
                marker = bytes.next();
            if (marker < 0 || marker == endOfImage)
                break;
            if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
                continue;
            const int high = bytes.next();
            const int low = bytes.next();
            if (low < 0)
                break;
            const int length = high << 8 | low;
            if (marker == startOfScan)
                ++scans;
            bytes.skip(std::uint64_t(std::max(length - 2, 0)));
        }
        return scans;
    }

    // What libjpeg may allocate besides our pixels: its buffers, and for a progressive file the
    // coefficients of the whole picture, 2 bytes a sample, which is at most twice our store.
    constexpr long workingMemory = 64L << 20;

    // What a JPEG read shares with libjpeg's callbacks. Plain data only: see the file's comment.
    struct JpegReading {
        jpeg_decompress_struct decompress {};
        jpeg_error_mgr errors {};
        jpeg_source_mgr input {};
        jpeg_progress_mgr progress {};
        std::jmp_buf jump {};
        const ByteSource* source = nullptr;
        std::uint64_t offset = 0;
        char cause[JMSG_LENGTH_MAX] = {};
        JOCTET buffer[1 << 16] = {};
    };

    JpegReading& readingOf(j_common_ptr common) { return *static_cast<JpegReading*>(common->client_data); }
    JpegReading& readingOf(j_decompress_ptr decompress)
    {
        return *static_cast<JpegReading*>(decompress->client_data);
    }

    // The first cause reported wins, as in the PNG reader.
    void noteCause(JpegReading& reading, const char* cause)
    {
        if (reading.cause[0] == 0)
            std::snprintf(reading.cause, sizeof reading.cause, "%s", cause);
    }

    [[noreturn]] void fail(JpegReading& reading, const char* cause)
    {
        noteCause(reading, cause);
        std::longjmp(reading.jump, 1);
    }

    [[noreturn]] void onError(j_common_ptr common)
    {
        char message[JMSG_LENGTH_MAX];
        common->err->format_message(common, message);
        fail(readingOf(common), message);
    }

    // Warnings about the compressed data mean that the decoder made up pixels the file does not
    // hold; such a file is refused like a cut one. Other warnings, such as stray bytes between
    // markers, leave the pixels as the file has them.
    void onMessage(j_common_ptr common, int level)
    {
        if (level >= 0)
            return;
        switch (common->err->msg_code) {
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_JPEG_EOF:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            onError(common);
        default:
            break;
        }
    }

    void onProgress(j_common_ptr common)
    {
        auto* decompress = reinterpret_cast<j_decompress_ptr>(common);
        if (decompress->input_scan_number > scanLimit)
            fail(readingOf(common), messages::tooManyScans);
    }

    void startSource(j_decompress_ptr) { }
    void endSource(j_decompress_ptr) { }

    boolean fillBuffer(j_decompress_ptr decompress)
    {
        JpegReading& reading = readingOf(decompress);
        std::size_t got = 0;
        try {
            got = reading.source->readAt(reading.offset, reading.buffer, sizeof reading.buffer);
        } catch (const std::exception& error) {
            noteCause(reading, error.what());
        }
        if (got == 0)
            fail(reading, messages::pictureEndsEarly);
        reading.offset += got;
        reading.input.next_input_byte = reading.buffer;
        reading.input.bytes_in_buffer = got;
        return TRUE;
    }

    void skipBytes(j_decompress_ptr decompress, long count)
    {
        JpegReading& reading = readingOf(decompress);
        if (count <= 0)
            return;
        const auto skip = std::size_t(count);
        if (skip <= reading.input.bytes_in_buffer) {
            reading.input.next_input_byte += skip;
            reading.input.bytes_in_buffer -= skip;
            return;
        }
        reading.offset += skip - reading.input.bytes_in_buffer;
        reading.input.bytes_in_buffer = 0;
    }

    // Owns libjpeg's state for one read. The error manager is in place before the state is
    // created, so that even its creation cannot end the process.
    class JpegSession {
    public:
        JpegSession(const ByteSource& source, const std::string& name)
        {
            m_reading.source = &source;
            jpeg_decompress_struct& decompress = m_reading.decompress;
            decompress.err = jpeg_std_error(&m_reading.errors);
            m_reading.errors.error_exit = onError;
            m_reading.errors.emit_message = onMessage;
            decompress.client_data = &m_reading;
            if (!create(m_reading))
                throw base::Error(messages::unreadablePicture(formatName, name, m_reading.cause));
            m_reading.input.init_source = startSource;
            m_reading.input.fill_input_buffer = fillBuffer;
            m_reading.input.skip_input_data = skipBytes;
            m_reading.input.resync_to_restart = jpeg_resync_to_restart;
            m_reading.input.term_source = endSource;
            decompress.src = &m_reading.input;
            m_reading.progress.progress_monitor = onProgress;
            decompress.progress = &m_reading.progress;
        }
        ~JpegSession() { jpeg_destroy_decompress(&m_reading.decompress); }
        JpegSession(const JpegSession&) = delete;
        JpegSession& operator=(const JpegSession&) = delete;

        JpegReading& reading() { return m_reading; }

    private:
        static bool create(JpegReading& reading)
        {
            if (setjmp(reading.jump))
                return false;
            jpeg_create_decompress(&reading.decompress);
            return true;
        }

        JpegReading m_reading;
    };

    bool readHeader(JpegReading& reading)
    {
        if (setjmp(reading.jump))
            return false;
        jpeg_read_header(&reading.decompress, TRUE);
        return true;
    }

    bool startDecoding(JpegReading& reading)
    {
        if (setjmp(reading.jump))
            return false;
        jpeg_start_decompress(&reading.decompress);
        return true;
    }

    // The scanlines, top row first, and the markers after them up to the end of the picture. Row y
    // of the bitmap starts at first + y * step.
    bool readScanlines(JpegReading& reading, JSAMPLE* first, std::ptrdiff_t step)
    {
        if (setjmp(reading.jump))
            return false;
        jpeg_decompress_struct& decompress = reading.decompress;
        while (decompress.output_scanline < decompress.output_height) {
            JSAMPROW row = first + std::ptrdiff_t(decompress.output_scanline) * step;
            jpeg_read_scanlines(&decompress, &row, 1);
        }
        jpeg_finish_decompress(&decompress);
        return true;
    }

    [[noreturn]] void refuse(const std::string& name, const std::string& cause)
    {
        throw base::Error(messages::unreadablePicture(formatName, name, cause));
    }

    // The JFIF density in pixels per metre; 0 where the file gives none.
    std::uint32_t pixelsPerMetre(const jpeg_decompress_struct& decompress, unsigned density)
    {
        if (!decompress.saw_JFIF_marker)
            return 0;
        if (decompress.density_unit == 1)
            return std::uint32_t(std::lround(density * 10000.0 / 254.0));
        if (decompress.density_unit == 2)
            return density * 100;
        return 0;
    }

    std::string colourSpaceName(J_COLOR_SPACE space)
    {
        switch (space) {
        case JCS_GRAYSCALE:
            return "grayscale";
        case JCS_YCbCr:
            return "YCbCr";
        case JCS_RGB:
            return "RGB";
        case JCS_CMYK:
            return "CMYK";
        case JCS_YCCK:
            return "YCCK";
        default:
            return "unknown";
        }
    }

    // How the colour components are sampled, as "4:2:0" for the common cases, otherwise as each
    // component's horizontal × vertical factors.
    std::string samplingName(const jpeg_decompress_struct& decompress)
    {
        if (decompress.num_components == 1)
            return "one component";
        const jpeg_component_info* c = decompress.comp_info;
        bool chromaFull = true;
        for (int i = 1; i < decompress.num_components; ++i)
            chromaFull = chromaFull && c[i].h_samp_factor == 1 && c[i].v_samp_factor == 1;
        if (chromaFull && decompress.num_components == 3) {
            if (c[0].h_samp_factor == 1 && c[0].v_samp_factor == 1)
                return "4:4:4";
            if (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1)
                return "4:2:2";
            if (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2)
                return "4:2:0";
        }
        std::string factors;
        for (int i = 0; i < decompress.num_components; ++i)
            factors += (i ? ", " : "") + std::to_string(c[i].h_samp_factor) + "×"
                + std::to_string(c[i].v_samp_factor);
        return factors;
    }

}

Bitmap decodeJpeg(const ByteSource& source, const std::string& name)
{
    JpegSession session(source, name);
    JpegReading& reading = session.reading();
    jpeg_decompress_struct& decompress = reading.decompress;
    if (!readHeader(reading))
        refuse(name, reading.cause);
    const JDIMENSION width = decompress.image_width;
    const JDIMENSION height = decompress.image_height;
    const std::uint64_t storeBytes
        = Bitmap::strideFor(int(std::min<std::uint64_t>(width, maxPixels)), 24) * height;
    if (const std::string cause = oversizeCause(width, height, storeBytes, source.size()); !cause.empty())
        refuse(name, cause);
    // The scans are counted before any is decoded, so that a refusal costs a walk over the file.
    const std::uint64_t scans = scanCount(source);
    if (scans > std::uint64_t(scanLimit))
        refuse(name, messages::tooManyScans);
    if (scans * std::uint64_t(width) * height > scanWorkLimit)
        refuse(name,
            messages::tooMuchScanWork(
                scans, std::to_string(width) + " × " + std::to_string(height) + " pixels"));
    switch (decompress.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    default:
        refuse(name, messages::colourSpaceNotSupported(colourSpaceName(decompress.jpeg_color_space)));
    }
    // libjpeg-turbo writes blue, green and red, the byte order of a BMP pixel, from every one of
    // these colour spaces.
    decompress.out_color_space = JCS_EXT_BGR;
    decompress.mem->max_memory_to_use = long(2 * storeBytes) + workingMemory;
    if (!startDecoding(reading))
        refuse(name, reading.cause);
    if (decompress.output_width != width || decompress.output_height != height
        || decompress.output_components != 3)
        refuse(name, messages::pixelsNotConverted);

    Bitmap::Layout layout;
    layout.header = convertedHeader(false, pixelsPerMetre(decompress, decompress.X_density),
        pixelsPerMetre(decompress, decompress.Y_density));
    // The store starts black, padding included, and is backed by memory only as the rows come.
    Bitmap bitmap = Bitmap::black(int(width), int(height), std::move(layout));
    const std::ptrdiff_t step = height > 1 ? bitmap.row(1) - bitmap.row(0) : 0;
    if (!readScanlines(reading, bitmap.row(0), step))
        refuse(name, reading.cause);
    return bitmap;
}

PictureFacts describeJpeg(const ByteSource& source, const std::string& name)
{
    JpegSession session(source, name);
    JpegReading& reading = session.reading();
    const jpeg_decompress_struct& decompress = reading.decompress;
    if (!readHeader(reading))
        refuse(name, reading.cause);
    PictureFacts facts;
    facts.format = formatName;
    facts.width = decompress.image_width;
    facts.height = decompress.image_height;
    facts.bitsPerPixel = decompress.num_components * decompress.data_precision;
    if (decompress.progressive_mode)
        facts.compression = decompress.arith_code ? "progressive, arithmetic coding" : "progressive";
    else
        facts.compression = decompress.arith_code ? "sequential, arithmetic coding" : "baseline";
    facts.details.emplace_back("Colour space", colourSpaceName(decompress.jpeg_color_space));
    facts.details.emplace_back("Sampling", samplingName(decompress));
    facts.details.emplace_back("Cover saved as", "24 bits a pixel");
    facts.fileSize = source.size();
    return facts;
}

}
