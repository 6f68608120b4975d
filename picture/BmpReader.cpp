// Reads BMP files from anywhere. readHeaders reads the file header and one of the eight
// information headers, the colour masks and the pixel offset, refuses what it cannot read, and
// hands on a checked header whose sizes fit an int and whose pixels take one of three paths:
// straight into the bitmap's store, converted to 24 bits row by row, or run-length decoded. Every
// read goes through a bounds-checked reader, every size is computed in 64 bits and checked
// against the source's size and the pixel cap before anything is allocated, and every pixel of
// the result is what the file supplies or black, as every bitmap's store starts.

#include "BmpReader.h"

#include "BmpFields.h"
#include "BmpWriter.h"
#include "CoverLimits.h"
#include "base/Error.h"
#include "base/Messages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace picture {

using namespace bmp;

namespace {

    [[noreturn]] void invalid() { throw base::Error(base::messages::invalidBitmap); }
    [[noreturn]] void truncated() { throw base::Error(base::messages::streamReadError); }

    // Little-endian fields of a header held in memory; each read is bounds-checked.
    class FieldReader {
    public:
        explicit FieldReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) { }
        bool has(std::size_t offset, std::size_t size) const { return offset + size <= m_bytes.size(); }
        std::uint16_t u16(std::size_t offset) const
        {
            if (!has(offset, 2))
                truncated();
            std::uint16_t value = m_bytes[offset];
            value |= std::uint16_t(m_bytes[offset + 1] << 8);
            return value;
        }
        std::uint32_t u32(std::size_t offset) const
        {
            if (!has(offset, 4))
                truncated();
            std::uint32_t value = m_bytes[offset];
            value |= std::uint32_t(m_bytes[offset + 1]) << 8;
            value |= std::uint32_t(m_bytes[offset + 2]) << 16;
            value |= std::uint32_t(m_bytes[offset + 3]) << 24;
            return value;
        }
        std::int32_t i32(std::size_t offset) const { return std::int32_t(u32(offset)); }

    private:
        std::span<const std::uint8_t> m_bytes;
    };

    std::vector<std::uint8_t> readExactly(const ByteSource& source, std::uint64_t offset, std::size_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        if (offset > source.size() || source.readAt(offset, bytes.data(), size) != size)
            truncated();
        return bytes;
    }

    // One colour channel described by a mask, widened or narrowed to 8 bits.
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        int bits = 0;

        explicit Channel(std::uint32_t m = 0)
            : mask(m)
            , shift(m ? std::countr_zero(m) : 0)
            , bits(std::popcount(m))
        {
        }
        bool contiguous() const { return mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0; }

        std::uint8_t extract(std::uint32_t pixel) const
        {
            if (bits == 0)
                return 0;
            const std::uint32_t value = (pixel & mask) >> shift;
            if (bits >= 8)
                return std::uint8_t(value >> (bits - 8));
            // Repeat the bit pattern so that the channel's maximum becomes 255.
            std::uint32_t widened = 0;
            for (int filled = 0; filled < 8; filled += bits)
                widened = (widened << bits) | value;
            return std::uint8_t(widened >> ((8 + bits - 1) / bits * bits - 8));
        }
        // The byte of a 32-bit pixel that this channel is exactly, or -1.
        int wholeByte() const { return bits == 8 && shift % 8 == 0 ? shift / 8 : -1; }
    };

    // How a file's pixels become a bitmap, chosen once from its checked headers.
    enum class PixelPath {
        // 24 bits, or 32 bits with each colour in a byte of its own: read straight into the
        // bitmap's store, which keeps the file's layout.
        direct,
        // Other uncompressed pixels: 1, 2, 4 or 8 bits through the colour table, 16 bits, and
        // 32 bits whose masks are not whole bytes, converted row by row to 24 bits.
        converted,
        // RLE8 and RLE4, decoded to 24 bits.
        runLength,
    };

    // What the headers say, checked: a positive width and height within the pixel cap, a bit depth
    // and compression that go together, contiguous colour masks that do not overlap, and a pixel
    // array that starts after the headers.
    struct Header {
        std::uint32_t pixelOffset = 0;
        std::uint32_t headerSize = 0;
        bool os2 = false; // the 12-byte core header or an OS/2 2.x header
        int width = 0;
        int height = 0;
        bool topDown = false;
        int bitsPerPixel = 0;
        std::uint32_t compression = rgb; // as the file gives it
        PixelPath path = PixelPath::converted;
        std::uint32_t coloursUsed = 0;
        std::array<Channel, 4> channels; // red, green, blue, alpha
        std::uint64_t tableOffset = 0; // where the colour table starts
        std::vector<std::uint8_t> infoBytes;
        std::vector<std::uint8_t> maskBytes; // masks that follow a 40-byte header
    };

    // The width and height as the information header stores them, before they are checked.
    struct StoredSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    Header readFileHeader(const ByteSource& source)
    {
        const auto bytes = readExactly(source, 0, fileHeader::size);
        if (bytes[0] != 'B' || bytes[1] != 'M')
            invalid();
        Header header;
        header.pixelOffset = FieldReader(bytes).u32(fileHeader::pixelOffset);
        header.headerSize = FieldReader(readExactly(source, fileHeader::size, 4)).u32(infoHeader::headerSize);
        return header;
    }

    // BITMAPCOREHEADER: unsigned 16-bit sizes, so always bottom-up, and 3-byte colour table
    // entries.
    StoredSize readCoreHeader(Header& header, const FieldReader& fields)
    {
        header.os2 = true;
        const StoredSize size { fields.u16(coreHeader::width), fields.u16(coreHeader::height) };
        if (fields.u16(coreHeader::planes) != 1)
            invalid();
        header.bitsPerPixel = fields.u16(coreHeader::bitsPerPixel);
        return size;
    }

    // BITMAPINFOHEADER and the longer forms that extend it (V2, V3, V4, V5), and the OS/2 2.x
    // header whose first 16 to 64 bytes share its layout.
    StoredSize readInfoHeader(Header& header, const FieldReader& fields)
    {
        header.os2 = header.headerSize == os2ShortHeaderSize || header.headerSize == os2HeaderSize;
        const StoredSize size { fields.i32(infoHeader::width), fields.i32(infoHeader::height) };
        if (fields.u16(infoHeader::planes) != 1)
            invalid();
        header.bitsPerPixel = fields.u16(infoHeader::bitsPerPixel);
        if (fields.has(infoHeader::compression, 4))
            header.compression = fields.u32(infoHeader::compression);
        if (fields.has(infoHeader::coloursUsed, 4))
            header.coloursUsed = fields.u32(infoHeader::coloursUsed);
        // In OS/2 2.x headers compression 3 and 4 are Huffman and RLE24, which we do not read.
        if (header.os2 && header.compression != rgb && header.compression != rle8
            && header.compression != rle4)
            invalid();
        if (header.headerSize >= v2HeaderSize && !header.os2) {
            header.channels[0] = Channel(fields.u32(infoHeader::redMask));
            header.channels[1] = Channel(fields.u32(infoHeader::greenMask));
            header.channels[2] = Channel(fields.u32(infoHeader::blueMask));
            if (header.headerSize >= v3HeaderSize)
                header.channels[3] = Channel(fields.u32(infoHeader::alphaMask));
        }
        return size;
    }

    void readMasks(const ByteSource& source, Header& header)
    {
        const bool fieldMasks = header.compression == bitFields || header.compression == alphaBitFields;
        if (fieldMasks && header.headerSize < v2HeaderSize) {
            const std::size_t count = header.compression == alphaBitFields ? 4 : 3;
            header.maskBytes = readExactly(source, header.tableOffset, count * 4);
            const FieldReader masks(header.maskBytes);
            for (std::size_t c = 0; c < count; ++c)
                header.channels[c] = Channel(masks.u32(4 * c));
            header.tableOffset += count * 4;
        } else if (!fieldMasks) {
            const bool fiveFiveFive = header.bitsPerPixel == 16;
            header.channels[0] = Channel(fiveFiveFive ? 0x7C00 : 0xFF0000);
            header.channels[1] = Channel(fiveFiveFive ? 0x03E0 : 0x00FF00);
            header.channels[2] = Channel(fiveFiveFive ? 0x001F : 0x0000FF);
            header.channels[3] = Channel(0);
        }
        std::uint32_t seen = 0;
        for (const Channel& channel : header.channels) {
            if (!channel.contiguous() || (channel.mask & seen) != 0)
                invalid();
            if (header.bitsPerPixel < 32 && (channel.mask >> header.bitsPerPixel) != 0)
                invalid();
            seen |= channel.mask;
        }
    }

    // Sets the picture's size, which fits an int once it is within the pixel cap.
    void checkGeometry(Header& header, StoredSize size)
    {
        if (size.height < 0) {
            header.topDown = true;
            size.height = -size.height;
        }
        if (size.width <= 0 || size.height <= 0)
            invalid();
        if (exceedsPixelCap(std::uint64_t(size.width), std::uint64_t(size.height)))
            invalid();
        header.width = int(size.width);
        header.height = int(size.height);
        switch (header.bitsPerPixel) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 24:
            if (header.compression != rgb && !(header.compression == rle8 && header.bitsPerPixel == 8)
                && !(header.compression == rle4 && header.bitsPerPixel == 4))
                invalid();
            break;
        case 16:
        case 32:
            if (header.compression != rgb && header.compression != bitFields
                && header.compression != alphaBitFields)
                invalid();
            break;
        default:
            invalid();
        }
        if (header.topDown && (header.compression == rle8 || header.compression == rle4))
            invalid();
    }

    PixelPath choosePath(const Header& header)
    {
        if (header.compression == rle8 || header.compression == rle4)
            return PixelPath::runLength;
        if (header.bitsPerPixel == 24)
            return PixelPath::direct;
        if (header.bitsPerPixel != 32)
            return PixelPath::converted;
        const bool wholeBytes = header.channels[0].wholeByte() >= 0 && header.channels[1].wholeByte() >= 0
            && header.channels[2].wholeByte() >= 0;
        return wholeBytes ? PixelPath::direct : PixelPath::converted;
    }

    Header readHeaders(const ByteSource& source)
    {
        Header header = readFileHeader(source);
        switch (header.headerSize) {
        case coreHeaderSize:
        case os2ShortHeaderSize:
        case infoHeaderSize:
        case v2HeaderSize:
        case v3HeaderSize:
        case os2HeaderSize:
        case v4HeaderSize:
        case v5HeaderSize:
            break;
        default:
            invalid();
        }
        header.infoBytes = readExactly(source, fileHeader::size, header.headerSize);
        const FieldReader fields(header.infoBytes);
        const StoredSize size = header.headerSize == coreHeaderSize ? readCoreHeader(header, fields)
                                                                    : readInfoHeader(header, fields);
        checkGeometry(header, size);
        header.tableOffset = fileHeader::size + header.headerSize;
        if (header.bitsPerPixel == 16 || header.bitsPerPixel == 32)
            readMasks(source, header);
        if (header.pixelOffset < header.tableOffset)
            invalid();
        header.path = choosePath(header);
        return header;
    }

    // A colour table entry: blue, green, red, and in all but the core header a spare byte.
    std::size_t colourTableEntrySize(const Header& header)
    {
        return header.headerSize == coreHeaderSize ? 3 : 4;
    }

    // The colour table, sized by the room between the headers and the pixel array, and never
    // more than the bit depth can index. Indices past its end read as black.
    std::uint64_t colourTableEntries(const Header& header)
    {
        std::uint64_t entries = std::uint64_t(1) << header.bitsPerPixel;
        if (header.coloursUsed != 0 && header.coloursUsed < entries
            && header.headerSize != os2ShortHeaderSize)
            entries = header.coloursUsed;
        return std::min<std::uint64_t>(
            entries, (header.pixelOffset - header.tableOffset) / colourTableEntrySize(header));
    }

    std::array<std::uint32_t, 256> readColourTable(const ByteSource& source, const Header& header)
    {
        std::array<std::uint32_t, 256> table {};
        const std::size_t entrySize = colourTableEntrySize(header);
        const std::uint64_t entries = colourTableEntries(header);
        const auto bytes = readExactly(source, header.tableOffset, std::size_t(entries * entrySize));
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* entry = bytes.data() + i * entrySize;
            table[i] = std::uint32_t(entry[0]) | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[2]) << 16;
        }
        return table;
    }

    // A pixel as blue, green and red bytes, the order of a 24-bit row.
    void putBgr(std::uint8_t* out, std::uint32_t bgr)
    {
        out[0] = std::uint8_t(bgr);
        out[1] = std::uint8_t(bgr >> 8);
        out[2] = std::uint8_t(bgr >> 16);
    }

    // A header of a few bytes can announce a picture of hundreds of megabytes, and every pixel
    // that the file does not supply would be black. Such a picture is refused before its store is
    // allocated, unless it is small enough to be harmless. The allowed expansion covers every
    // honest file: uncompressed rows widen at most 24 times (1 bit per pixel becomes 3 bytes), and
    // run-length data holds at most 255 pixels, 765 bytes of store, in a pair of bytes.
    void checkProportion(const Header& header, std::uint64_t fileSize)
    {
        const std::uint64_t expansion = header.path == PixelPath::runLength ? 512 : 32;
        const int storeBits = header.path == PixelPath::direct ? header.bitsPerPixel : 24;
        const std::uint64_t store = Bitmap::strideFor(header.width, storeBits) * std::uint64_t(header.height);
        if (store > harmlessDataBytes && store / expansion > fileSize)
            invalid();
    }

    // How the bitmap lies in memory and what it is saved with. A picture read straight into its
    // store keeps the file's layout and, unless its header is an old one, the header itself; a
    // converted one becomes a bottom-up 24-bit picture with a plain 40-byte header that keeps the
    // resolution.
    Bitmap::Layout layoutOf(const Header& header)
    {
        const bool modernHeader = !header.os2 && header.headerSize >= infoHeaderSize;
        Bitmap::Layout layout;
        if (header.path == PixelPath::direct) {
            layout.format.bitsPerPixel = header.bitsPerPixel;
            if (header.bitsPerPixel == 32) {
                layout.format.redByte = header.channels[0].wholeByte();
                layout.format.greenByte = header.channels[1].wholeByte();
                layout.format.blueByte = header.channels[2].wholeByte();
                layout.format.spareByte = header.channels[3].mask != 0 ? 0xFF : 0;
            }
            layout.topDown = header.topDown;
            if (modernHeader) {
                layout.header.infoHeader = header.infoBytes;
                layout.header.masks = header.maskBytes;
                return layout;
            }
        }
        const FieldReader fields(header.infoBytes);
        const auto resolution = [&](std::size_t field) { return modernHeader ? fields.u32(field) : 0; };
        layout.header = convertedHeader(
            false, resolution(infoHeader::xPixelsPerMetre), resolution(infoHeader::yPixelsPerMetre));
        return layout;
    }

    void readDirect(const ByteSource& source, const Header& header, Bitmap& bitmap)
    {
        auto store = bitmap.pixelArray();
        // What the file does not supply stays black, as the store starts.
        if (header.pixelOffset < source.size())
            source.readAt(header.pixelOffset, store.data(), store.size());
    }

    // The pixel array as the file has it, cut where the file ends.
    std::vector<std::uint8_t> readPixelArray(const ByteSource& source, const Header& header)
    {
        const std::uint64_t expected
            = Bitmap::strideFor(header.width, header.bitsPerPixel) * std::uint64_t(header.height);
        std::vector<std::uint8_t> data;
        if (header.pixelOffset >= source.size())
            return data;
        data.resize(std::size_t(std::min<std::uint64_t>(expected, source.size() - header.pixelOffset)));
        data.resize(source.readAt(header.pixelOffset, data.data(), data.size()));
        return data;
    }

    // Turns rows of the file's pixels into rows of 24-bit pixels, for the converted path: 1, 2, 4, 8,
    // 16 and 32 bits a pixel. 24-bit pixels are always read directly.
    class RowConverter {
    public:
        RowConverter(const Header& header, const std::array<std::uint32_t, 256>& table)
            : m_header(header)
            , m_table(table)
        {
            if (header.bitsPerPixel == 16) {
                // Every 16-bit value's colour, looked up instead of recomputed per pixel.
                m_sixteenBit.resize(65536);
                for (std::uint32_t v = 0; v < 65536; ++v)
                    m_sixteenBit[v] = header.channels[2].extract(v)
                        | std::uint32_t(header.channels[1].extract(v)) << 8
                        | std::uint32_t(header.channels[0].extract(v)) << 16;
            }
        }

        // Pixels 0 to width - 1 of a file row of which the file has `available` bytes at `in`;
        // the pixels it lacks are black.
        void convert(const std::uint8_t* in, std::size_t available, std::uint8_t* out, int width) const
        {
            const int bits = m_header.bitsPerPixel;
            for (int x = 0; x < width; ++x, out += 3) {
                const std::uint64_t bitOffset = std::uint64_t(x) * std::uint64_t(bits);
                if ((bitOffset + std::uint64_t(bits) + 7) / 8 > available) {
                    putBgr(out, 0);
                    continue;
                }
                const std::uint8_t* p = in + bitOffset / 8;
                if (bits <= 8) {
                    const int shift = 8 - bits - int(bitOffset % 8);
                    putBgr(out, m_table[(p[0] >> shift) & ((1 << bits) - 1)]);
                } else if (bits == 16) {
                    putBgr(out, m_sixteenBit[std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8]);
                } else {
                    std::uint32_t value = p[0];
                    value |= std::uint32_t(p[1]) << 8;
                    value |= std::uint32_t(p[2]) << 16;
                    value |= std::uint32_t(p[3]) << 24;
                    putBgr(out,
                        m_header.channels[2].extract(value)
                            | std::uint32_t(m_header.channels[1].extract(value)) << 8
                            | std::uint32_t(m_header.channels[0].extract(value)) << 16);
                }
            }
        }

    private:
        const Header& m_header;
        const std::array<std::uint32_t, 256>& m_table;
        std::vector<std::uint32_t> m_sixteenBit;
    };

    // The file row that holds picture row y.
    int fileRowOf(const Header& header, int y) { return Bitmap::storedRow(y, header.height, header.topDown); }

    void convertRows(const std::vector<std::uint8_t>& data, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap)
    {
        const RowConverter converter(header, table);
        const std::size_t fileStride = Bitmap::strideFor(header.width, header.bitsPerPixel);
        const std::size_t used = std::size_t(bitmap.width()) * 3;
        for (int y = 0; y < bitmap.height(); ++y) {
            const std::uint64_t rowStart = std::uint64_t(fileRowOf(header, y)) * fileStride;
            const std::size_t available = rowStart >= data.size()
                ? 0
                : std::size_t(std::min<std::uint64_t>(fileStride, data.size() - rowStart));
            converter.convert(
                data.data() + (available ? rowStart : 0), available, bitmap.row(y), bitmap.width());
            std::memset(bitmap.row(y) + used, 0, bitmap.stride() - used);
        }
    }

    // Where row y of a picture starts in the file; y lies inside the picture.
    std::uint64_t fileRowStart(const Header& header, int y)
    {
        const std::size_t fileStride = Bitmap::strideFor(header.width, header.bitsPerPixel);
        return header.pixelOffset + std::uint64_t(fileRowOf(header, y)) * fileStride;
    }

    // Pixels 0 to the bitmap's width - 1 of row y, read straight into the store as the whole
    // picture is: a pixel that the file cuts keeps the bytes it has, and the rest stay zero.
    // The other rows stay black, as the store starts, and are never touched.
    void readDirectRow(const ByteSource& source, const Header& header, int y, Bitmap& bitmap)
    {
        if (y >= header.height)
            return;
        const std::uint64_t rowStart = fileRowStart(header, y);
        const std::size_t used = std::size_t(bitmap.width()) * std::size_t(bitmap.bytesPerPixel());
        if (rowStart < source.size())
            source.readAt(rowStart, bitmap.row(y), used);
    }

    // Pixels 0 to the bitmap's width - 1 of row y, of which only the bytes are read, a bounded
    // piece at a time; a pixel that the file does not hold whole is black, and so are the other
    // rows, which are never touched.
    void convertRow(const ByteSource& source, const Header& header,
        const std::array<std::uint32_t, 256>& table, int y, Bitmap& bitmap)
    {
        if (y >= header.height)
            return;
        // A whole number of bytes that holds a whole number of pixels of every bit depth.
        constexpr int piecePixels = 1 << 16;
        const RowConverter converter(header, table);
        const std::uint64_t rowStart = fileRowStart(header, y);
        std::vector<std::uint8_t> piece(
            Bitmap::strideFor(std::min(piecePixels, bitmap.width()), header.bitsPerPixel));
        for (int x = 0; x < bitmap.width(); x += piecePixels) {
            const int pixels = std::min(piecePixels, bitmap.width() - x);
            const std::uint64_t at = rowStart + std::uint64_t(x) * std::uint64_t(header.bitsPerPixel) / 8;
            const std::size_t want = (std::size_t(pixels) * std::size_t(header.bitsPerPixel) + 7) / 8;
            const std::size_t got = at < source.size() ? source.readAt(at, piece.data(), want) : 0;
            converter.convert(piece.data(), got, bitmap.row(y) + std::size_t(x) * 3, pixels);
        }
    }

    // The bytes of a stream read in pieces, for run-length data that may be as long as the file.
    class StreamCursor {
    public:
        StreamCursor(const ByteSource& source, std::uint64_t start) : m_source(source), m_offset(start) { }

        // Makes the next n bytes readable as (*this)[0] to [n - 1]; returns how many of them the
        // stream has, fewer than n only at its end.
        std::size_t ensure(std::size_t n)
        {
            if (m_end - m_at < n)
                refill(n);
            return std::min(n, m_end - m_at);
        }
        std::uint8_t operator[](std::size_t i) const { return m_buffer[m_at + i]; }
        // Moves past n bytes that ensure made readable.
        void skip(std::size_t n) { m_at += n; }

    private:
        void refill(std::size_t n)
        {
            // An empty buffer may have no storage at all, which memmove must not see.
            if (m_end > m_at)
                std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
            m_end -= m_at;
            m_at = 0;
            const std::size_t want = std::max<std::size_t>(n, 1 << 16);
            if (m_buffer.size() < want)
                m_buffer.resize(want);
            if (m_offset >= m_source.size())
                return;
            const std::size_t got = m_source.readAt(m_offset, m_buffer.data() + m_end, want - m_end);
            m_end += got;
            m_offset += got;
        }

        const ByteSource& m_source;
        std::uint64_t m_offset; // where in the source the byte after the buffer's last lies
        std::vector<std::uint8_t> m_buffer;
        std::size_t m_at = 0;
        std::size_t m_end = 0;
    };

    // Run-length encoded 8- and 4-bit pixels, decoded into picture rows firstY and below, as far
    // as the bitmap reaches. Pixels that the runs skip or never reach stay black; runs that leave
    // the picture are clipped, and the decoding stops at the top row or once it has passed row
    // firstY. Returns how many of row firstY's leading pixels the data reach before they run
    // out: the whole width where they pass the row or end the picture with its end mark.
    std::int64_t decodeRunLength(const ByteSource& source, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap, int firstY)
    {
        const int width = bitmap.width();
        const std::int64_t height = header.height;
        const bool fourBit = header.bitsPerPixel == 4;

        StreamCursor data(source, header.pixelOffset);
        std::int64_t x = 0;
        std::int64_t fileRow = 0;
        const std::int64_t lastFileRow = height - 1 - firstY;
        auto put = [&](std::uint8_t index) {
            const std::int64_t y = height - 1 - fileRow;
            if (x < width && y >= firstY && y < bitmap.height())
                putBgr(bitmap.row(int(y)) + std::size_t(x) * 3, table[index]);
            ++x;
        };
        auto nibble = [&](std::uint8_t byte, int i) -> std::uint8_t {
            return fourBit ? std::uint8_t(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
        };
        // Where the data run out, the row firstY holds what was decoded of it before.
        auto reach = [&] { return fileRow < lastFileRow ? 0 : std::min<std::int64_t>(x, header.width); };
        while (fileRow <= lastFileRow) {
            if (data.ensure(2) < 2)
                return reach();
            const std::uint8_t count = data[0];
            const std::uint8_t value = data[1];
            data.skip(2);
            if (count > 0) {
                for (int i = 0; i < count && x < header.width; ++i)
                    put(nibble(value, i));
                continue;
            }
            if (value == 0) {
                x = 0;
                ++fileRow;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (data.ensure(2) < 2)
                    return reach();
                x += data[0];
                fileRow += data[1];
                data.skip(2);
            } else {
                const std::size_t bytes = fourBit ? (std::size_t(value) + 1) / 2 : value;
                const std::size_t present = data.ensure((bytes + 1) / 2 * 2);
                for (int i = 0; i < value && std::size_t(fourBit ? i / 2 : i) < present; ++i)
                    put(nibble(data[std::size_t(fourBit ? i / 2 : i)], i));
                data.skip(present);
                if (present < bytes)
                    return reach();
            }
        }
        return header.width;
    }

    struct PixelPlan {
        Header header;
        std::array<std::uint32_t, 256> table {};
    };

    // Everything before the pixels: the headers, the checks on what they announce, and the colour
    // table. The whole picture and one of its rows are read after the same checks, so that both
    // refuse the same files. An empty file is a picture of 0 × 0 pixels, with no headers and so
    // no plan, as the original loads it: an empty bitmap.
    std::optional<PixelPlan> planPixels(const ByteSource& source)
    {
        if (source.size() == 0)
            return std::nullopt;
        PixelPlan plan;
        plan.header = readHeaders(source);
        checkProportion(plan.header, source.size());
        if (plan.header.bitsPerPixel <= 8)
            plan.table = readColourTable(source, plan.header);
        return plan;
    }

    std::string headerName(std::uint32_t size)
    {
        switch (size) {
        case coreHeaderSize:
            return "BITMAPCOREHEADER";
        case os2ShortHeaderSize:
        case os2HeaderSize:
            return "OS/2 2.x";
        case infoHeaderSize:
            return "BITMAPINFOHEADER";
        case v2HeaderSize:
            return "BITMAPV2INFOHEADER";
        case v3HeaderSize:
            return "BITMAPV3INFOHEADER";
        case v4HeaderSize:
            return "BITMAPV4HEADER";
        default:
            return "BITMAPV5HEADER";
        }
    }

    std::string compressionName(std::uint32_t compression)
    {
        switch (compression) {
        case rle8:
            return "RLE8";
        case rle4:
            return "RLE4";
        case bitFields:
            return "bit fields";
        case alphaBitFields:
            return "bit fields with alpha";
        default:
            return "none";
        }
    }

    std::string hex(std::uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
        return text;
    }

}

Bitmap decodeBmp(const ByteSource& source)
{
    const std::optional<PixelPlan> planned = planPixels(source);
    if (!planned)
        return Bitmap();
    const PixelPlan& plan = *planned;
    const Header& header = plan.header;
    Bitmap bitmap = Bitmap::black(header.width, header.height, layoutOf(header));
    switch (header.path) {
    case PixelPath::direct:
        readDirect(source, header, bitmap);
        break;
    case PixelPath::converted:
        convertRows(readPixelArray(source, header), header, plan.table, bitmap);
        break;
    case PixelPath::runLength:
        decodeRunLength(source, header, plan.table, bitmap, 0);
        break;
    }
    return bitmap;
}

Bitmap decodeBmpRow(const ByteSource& source, int y, int width)
{
    const std::optional<PixelPlan> planned = planPixels(source);
    if (!planned)
        return Bitmap();
    const PixelPlan& plan = *planned;
    const Header& header = plan.header;
    Bitmap bitmap = Bitmap::black(std::min(width, header.width),
        int(std::min<std::int64_t>(std::int64_t(y) + 1, header.height)), layoutOf(header));
    switch (header.path) {
    case PixelPath::direct:
        readDirectRow(source, header, y, bitmap);
        break;
    case PixelPath::converted:
        convertRow(source, header, plan.table, y, bitmap);
        break;
    case PixelPath::runLength:
        decodeRunLength(source, header, plan.table, bitmap, y);
        break;
    }
    return bitmap;
}

std::optional<StoredRow> findStoredBmpRow(const ByteSource& source, int y)
{
    const std::optional<PixelPlan> plan = planPixels(source);
    if (!plan)
        return std::nullopt;
    const Header& header = plan->header;
    if (header.path != PixelPath::direct || y < 0 || y >= header.height)
        return std::nullopt;
    return StoredRow { fileRowStart(header, y), header.width, layoutOf(header).format };
}

std::int64_t heldPixelsOfBmpRow(const ByteSource& source, int y)
{
    const std::optional<PixelPlan> plan = planPixels(source);
    if (!plan)
        return 0;
    const Header& header = plan->header;
    if (y < 0 || y >= header.height)
        return 0;
    if (header.path == PixelPath::runLength) {
        Bitmap row = Bitmap::black(1, y + 1, layoutOf(header));
        return decodeRunLength(source, header, plan->table, row, y);
    }
    const std::uint64_t rowStart = fileRowStart(header, y);
    const std::uint64_t available = source.size() > rowStart ? source.size() - rowStart : 0;
    return std::int64_t(std::min<std::uint64_t>(
        std::uint64_t(header.width), available * 8 / std::uint64_t(header.bitsPerPixel)));
}

std::optional<std::uint64_t> bmpDataEnd(std::span<const std::uint8_t> start)
{
    if (start.size() < 2 || start[0] != 'B' || start[1] != 'M')
        return std::nullopt;
    // The headers, and the masks after a 40-byte header, before they can be read whole.
    if (start.size() < fileHeader::size + 4)
        return std::nullopt;
    const std::uint64_t headerSize = FieldReader(start).u32(fileHeader::size + infoHeader::headerSize);
    if (headerSize <= v5HeaderSize && start.size() < fileHeader::size + headerSize + 16)
        return std::nullopt;
    Header header;
    try {
        header = readHeaders(MemorySource(start));
    } catch (const base::Error&) {
        // Headers that the reader refuses are refused with what has been read.
        return start.size();
    }
    const std::uint64_t rows = std::uint64_t(header.height);
    if (header.path != PixelPath::runLength)
        return header.pixelOffset + Bitmap::strideFor(header.width, header.bitsPerPixel) * rows;
    // Run-length data give no size. An encoder needs at most two bytes a pixel, a run of one,
    // then two for the end of each row and two for the end of the picture.
    return header.pixelOffset + (std::uint64_t(header.width) * 2 + 2) * rows + 2;
}

PictureFacts describeBmp(const ByteSource& source)
{
    PictureFacts facts;
    facts.format = "BMP";
    facts.fileSize = source.size();
    if (source.size() == 0) {
        facts.compression = "none";
        facts.details = { { "Pixel data", "none (an empty file holds a picture of 0 by 0 pixels)" } };
        return facts;
    }
    const Header header = readHeaders(source);
    facts.width = header.width;
    facts.height = header.height;
    facts.bitsPerPixel = header.bitsPerPixel;
    facts.compression = compressionName(header.compression);
    facts.details.emplace_back(
        "Header size", std::to_string(header.headerSize) + " bytes (" + headerName(header.headerSize) + ")");
    facts.details.emplace_back("Row order", header.topDown ? "top-down" : "bottom-up");
    if (header.bitsPerPixel <= 8)
        facts.details.emplace_back("Colour table", std::to_string(colourTableEntries(header)) + " colours");
    else if (header.bitsPerPixel != 24) {
        std::string masks = "red " + hex(header.channels[0].mask) + ", green " + hex(header.channels[1].mask)
            + ", blue " + hex(header.channels[2].mask);
        if (header.channels[3].mask != 0)
            masks += ", alpha " + hex(header.channels[3].mask);
        facts.details.emplace_back("Colour masks", masks);
    }
    facts.details.emplace_back("Pixel array offset", std::to_string(header.pixelOffset) + " bytes");
    return facts;
}

Bitmap decodeBmp(std::span<const std::uint8_t> bytes) { return decodeBmp(MemorySource(bytes)); }

Bitmap loadBmpFile(const std::string& path, files::Links links) { return decodeBmp(FileSource(path, links)); }

}
