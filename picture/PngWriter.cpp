// Carrier pictures as PNG files, written here: a carrier's row can be 48 MiB, so its rows go to
// zlib's deflate in pieces, and each compressed chunk goes to the file as it fills.

#include "PngWriter.h"

#include "BmpFields.h"
#include "PictureMessages.h"
#include "PngFormat.h"
#include "base/Error.h"
#include "files/DurableSave.h"

#include <algorithm>
#include <array>
#include <span>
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
    // The pixels of a row handed to deflate at once.
    constexpr int rowPiecePixels = 1 << 14;

    void putBigEndian32(std::uint8_t* at, std::uint32_t value)
    {
        at[0] = std::uint8_t(value >> 24);
        at[1] = std::uint8_t(value >> 16);
        at[2] = std::uint8_t(value >> 8);
        at[3] = std::uint8_t(value);
    }

    void appendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        out.resize(out.size() + 4);
        putBigEndian32(out.data() + out.size() - 4, value);
    }

    void appendChunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data)
    {
        appendBigEndian32(out, std::uint32_t(data.size()));
        const std::size_t typeAt = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        const uLong crc = crc32(0, out.data() + typeAt, uInt(out.size() - typeAt));
        appendBigEndian32(out, std::uint32_t(crc));
    }

    // deflate's state, ended with its owner.
    class Deflater {
    public:
        Deflater()
        {
            if (deflateInit2(&m_stream, compressionLevel, Z_DEFLATED, MAX_WBITS, 8, compressionStrategy)
                != Z_OK)
                throw base::Error(messages::pngNotMade("zlib cannot start to compress"));
        }
        ~Deflater() { deflateEnd(&m_stream); }
        Deflater(const Deflater&) = delete;
        Deflater& operator=(const Deflater&) = delete;

        z_stream& stream() { return m_stream; }

    private:
        z_stream m_stream {};
    };

    // Where the file's bytes go, in order: the durable save's temporary file, or a vector.
    using Sink = files::SaveSink;

    // Compresses what it is given into pixel chunks of png::pixelPiece bytes, each handed to the
    // sink as it fills. deflate writes into the chunk's own buffer, between the room for its
    // length and type and the room for its CRC, so that a chunk is never copied.
    class PixelChunks {
    public:
        // Each piece of png::independentPiece bytes of the first `independentBytes` ends in a full
        // flush and so in a chunk of its own, unless it is the stream's last. Past them the
        // stream goes on unbroken, as a decode never reads there.
        PixelChunks(const Sink& out, std::uint64_t independentBytes)
            : m_out(out)
            , m_chunk(png::pixelPiece + png::chunkFrameSize)
            , m_independentBytes(independentBytes)
        {
            std::copy_n("IDAT", 4, m_chunk.begin() + 4);
            restart();
        }

        void add(const std::uint8_t* bytes, std::size_t size)
        {
            while (size > 0) {
                if (m_sinceFlush == png::independentPiece && m_given < m_independentBytes) {
                    run(nullptr, 0, Z_FULL_FLUSH);
                    emit();
                    m_sinceFlush = 0;
                }
                const std::size_t taken = m_sinceFlush < png::independentPiece
                    ? std::min(size, png::independentPiece - m_sinceFlush)
                    : size;
                run(bytes, taken, Z_NO_FLUSH);
                bytes += taken;
                size -= taken;
                m_sinceFlush += taken;
                m_given += taken;
            }
        }
        void finish() { run(nullptr, 0, Z_FINISH); }

    private:
        static constexpr std::size_t dataAt = 8;

        void run(const std::uint8_t* bytes, std::size_t size, int flush)
        {
            z_stream& stream = m_deflater.stream();
            stream.next_in = const_cast<Bytef*>(bytes);
            stream.avail_in = uInt(size);
            for (;;) {
                const int status = deflate(&stream, flush);
                if (status == Z_STREAM_ERROR)
                    throw base::Error(messages::pngNotMade(stream.msg ? stream.msg : "zlib cannot compress"));
                // deflate may hold more output where it filled the chunk; a flush is done where it
                // left room, the end where it says so.
                const bool filled = stream.avail_out == 0;
                if (filled || status == Z_STREAM_END)
                    emit();
                if (status == Z_STREAM_END || (flush != Z_FINISH && stream.avail_in == 0 && !filled))
                    return;
            }
        }

        void restart()
        {
            m_deflater.stream().next_out = m_chunk.data() + dataAt;
            m_deflater.stream().avail_out = uInt(png::pixelPiece);
        }

        void emit()
        {
            const std::size_t used = png::pixelPiece - m_deflater.stream().avail_out;
            if (used > 0) {
                putBigEndian32(m_chunk.data(), std::uint32_t(used));
                const uLong crc = crc32(0, m_chunk.data() + 4, uInt(used + 4));
                putBigEndian32(m_chunk.data() + dataAt + used, std::uint32_t(crc));
                m_out({ m_chunk.data(), used + png::chunkFrameSize });
            }
            restart();
        }

        const Sink& m_out;
        Deflater m_deflater;
        std::vector<std::uint8_t> m_chunk;
        std::uint64_t m_independentBytes;
        std::uint64_t m_given = 0;
        std::size_t m_sinceFlush = 0; // the bytes given since the last full flush
    };

    std::uint32_t headerField(const SavedHeader& header, std::size_t offset)
    {
        const std::vector<std::uint8_t>& info = header.infoHeader;
        if (info.size() < offset + 4)
            return 0;
        return std::uint32_t(info[offset]) | std::uint32_t(info[offset + 1]) << 8
            | std::uint32_t(info[offset + 2]) << 16 | std::uint32_t(info[offset + 3]) << 24;
    }

    // A bitmap's rows, rearranged from its store into the PNG's sample order.
    class BitmapRows final : public PngRows {
    public:
        explicit BitmapRows(const Bitmap& bitmap)
            : m_bitmap(bitmap)
            , m_withAlpha(bitmap.format().alphaByte() >= 0)
        {
        }
        int width() const override { return m_bitmap.width(); }
        int height() const override { return m_bitmap.height(); }
        bool withAlpha() const override { return m_withAlpha; }
        std::uint32_t xResolution() const override
        {
            return headerField(m_bitmap.savedHeader(), bmp::infoHeader::xPixelsPerMetre);
        }
        std::uint32_t yResolution() const override
        {
            return headerField(m_bitmap.savedHeader(), bmp::infoHeader::yPixelsPerMetre);
        }
        void piece(int y, int x, int count, std::uint8_t* samples) const override
        {
            const Bitmap::Format& format = m_bitmap.format();
            const auto bytes = std::size_t(m_bitmap.bytesPerPixel());
            const std::uint8_t* pixel = m_bitmap.row(y) + std::size_t(x) * bytes;
            const int alpha = format.alphaByte();
            for (int i = 0; i < count; ++i, pixel += bytes) {
                *samples++ = pixel[format.redByte];
                *samples++ = pixel[format.greenByte];
                *samples++ = pixel[format.blueByte];
                if (m_withAlpha)
                    *samples++ = pixel[alpha];
            }
        }

    private:
        const Bitmap& m_bitmap;
        bool m_withAlpha;
    };

}

namespace {

    // The file of the rows, handed to out as it is made: the headers, each pixel chunk as it
    // fills, and the end.
    void writePng(const PngRows& rows, const Sink& out)
    {
        std::vector<std::uint8_t> start(png::signature.begin(), png::signature.end());
        std::vector<std::uint8_t> header;
        appendBigEndian32(header, std::uint32_t(rows.width()));
        appendBigEndian32(header, std::uint32_t(rows.height()));
        // 8 bits a sample, palette indices or truecolour with or without alpha, deflate, the PNG
        // filters, no interlacing.
        const std::span<const Colour> palette = rows.palette();
        const std::uint8_t colourType = !palette.empty() ? 3 : rows.withAlpha() ? 6 : 2;
        header.insert(header.end(), { 8, colourType, 0, 0, 0 });
        appendChunk(start, "IHDR", header);
        if (!palette.empty()) {
            std::vector<std::uint8_t> entries;
            for (const Colour colour : palette)
                entries.insert(entries.end(),
                    { std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour >> 16) });
            appendChunk(start, "PLTE", entries);
        }
        if (rows.xResolution() != 0 && rows.yResolution() != 0) {
            std::vector<std::uint8_t> resolution;
            appendBigEndian32(resolution, rows.xResolution());
            appendBigEndian32(resolution, rows.yResolution());
            resolution.push_back(1); // in metres
            appendChunk(start, "pHYs", resolution);
        }
        out(start);
        const std::size_t samples = !palette.empty() ? 1 : rows.withAlpha() ? 4 : 3;
        std::vector<std::uint8_t> piece(std::size_t(std::min(rows.width(), rowPiecePixels)) * samples);
        // A decode reads the first two rows, the length's and the text's.
        const std::uint64_t rowBytes = 1 + std::uint64_t(rows.width()) * samples;
        PixelChunks chunks(out, 2 * rowBytes);
        constexpr std::uint8_t noFilter = 0;
        for (int y = 0; y < rows.height(); ++y) {
            chunks.add(&noFilter, 1);
            for (int x = 0; x < rows.width(); x += rowPiecePixels) {
                const int count = std::min(rowPiecePixels, rows.width() - x);
                rows.piece(y, x, count, piece.data());
                chunks.add(piece.data(), std::size_t(count) * samples);
            }
        }
        chunks.finish();
        std::vector<std::uint8_t> end;
        appendChunk(end, "IEND", {});
        out(end);
    }

}

std::vector<std::uint8_t> encodePng(const PngRows& rows)
{
    std::vector<std::uint8_t> file;
    writePng(rows, [&file](std::span<const std::uint8_t> bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    });
    return file;
}

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) { return encodePng(BitmapRows(bitmap)); }

std::string savePngFile(const PngRows& rows, const std::string& path, const std::string& attributesOf)
{
    if (rows.width() == 0 || rows.height() == 0)
        return files::writeFileDurably(path, {}, attributesOf);
    return files::streamFileDurably(
        path, [&rows](const files::SaveSink& sink) { writePng(rows, sink); }, attributesOf);
}

std::string savePngFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf)
{
    return savePngFile(BitmapRows(bitmap), path, attributesOf);
}

}
