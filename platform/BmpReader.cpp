// A BMP reader for files from anywhere, written to the stb_image and Wuffs discipline: every read
// goes through a bounds-checked cursor, every size is computed in 64 bits and checked against the
// source's size and the pixel cap before anything is allocated, and every pixel of the result is
// written, with black where the file supplies nothing.

#include "BmpFile.h"
#include "Error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

    enum Compression : std::uint32_t {
        rgb = 0,
        rle8 = 1,
        rle4 = 2,
        bitFields = 3,
        alphaBitFields = 6,
    };

    constexpr std::uint32_t fileHeaderSize = 14;

    [[noreturn]] void invalid() { throw Error(messages::invalidBitmap); }
    [[noreturn]] void truncated() { throw Error(messages::streamReadError); }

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

    struct Header {
        std::uint32_t pixelOffset = 0;
        std::uint32_t headerSize = 0;
        bool os2 = false; // the 12-byte core header or an OS/2 2.x header
        std::int64_t width = 0;
        std::int64_t height = 0;
        bool topDown = false;
        int bitsPerPixel = 0;
        std::uint32_t compression = rgb;
        std::uint32_t coloursUsed = 0;
        std::array<Channel, 4> channels; // red, green, blue, alpha
        std::uint64_t tableOffset = 0; // where the colour table starts
        std::vector<std::uint8_t> infoBytes;
        std::vector<std::uint8_t> maskBytes; // masks that follow a 40-byte header
    };

    Header readFileHeader(const ByteSource& source)
    {
        const auto bytes = readExactly(source, 0, fileHeaderSize);
        if (bytes[0] != 'B' || bytes[1] != 'M')
            invalid();
        Header header;
        header.pixelOffset = FieldReader(bytes).u32(10);
        // The information header begins with its own size.
        header.headerSize = FieldReader(readExactly(source, fileHeaderSize, 4)).u32(0);
        return header;
    }

    // BITMAPCOREHEADER: unsigned 16-bit sizes, so always bottom-up, and 3-byte colour table
    // entries.
    void readCoreHeader(Header& header, const FieldReader& fields)
    {
        header.os2 = true;
        header.width = fields.u16(4);
        header.height = fields.u16(6);
        if (fields.u16(8) != 1)
            invalid();
        header.bitsPerPixel = fields.u16(10);
    }

    // BITMAPINFOHEADER and the longer forms that extend it (V2, V3, V4, V5), and the OS/2 2.x
    // header whose first 16 to 64 bytes share its layout.
    void readInfoHeader(Header& header, const FieldReader& fields)
    {
        header.os2 = header.headerSize == 16 || header.headerSize == 64;
        header.width = fields.i32(4);
        header.height = fields.i32(8);
        if (fields.u16(12) != 1)
            invalid();
        header.bitsPerPixel = fields.u16(14);
        if (header.headerSize >= 20)
            header.compression = fields.u32(16);
        if (header.headerSize >= 36)
            header.coloursUsed = fields.u32(32);
        // In OS/2 2.x headers compression 3 and 4 are Huffman and RLE24, which we do not read.
        if (header.os2 && header.compression != rgb && header.compression != rle8
            && header.compression != rle4)
            invalid();
        if (header.headerSize >= 52 && !header.os2) {
            for (int c = 0; c < 3; ++c)
                header.channels[c] = Channel(fields.u32(40 + 4 * std::size_t(c)));
            if (header.headerSize >= 56)
                header.channels[3] = Channel(fields.u32(52));
        }
    }

    void readMasks(const ByteSource& source, Header& header)
    {
        const bool fieldMasks = header.compression == bitFields || header.compression == alphaBitFields;
        if (fieldMasks && header.headerSize < 52) {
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

    void checkGeometry(Header& header)
    {
        if (header.height < 0) {
            header.topDown = true;
            header.height = -header.height;
        }
        if (header.width <= 0 || header.height <= 0)
            invalid();
        if (std::uint64_t(header.width) * std::uint64_t(header.height) > maxPixels)
            invalid();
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

    Header readHeaders(const ByteSource& source)
    {
        Header header = readFileHeader(source);
        switch (header.headerSize) {
        case 12:
        case 16:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            break;
        default:
            invalid();
        }
        header.infoBytes = readExactly(source, fileHeaderSize, header.headerSize);
        const FieldReader fields(header.infoBytes);
        if (header.headerSize == 12)
            readCoreHeader(header, fields);
        else
            readInfoHeader(header, fields);
        checkGeometry(header);
        header.tableOffset = fileHeaderSize + header.headerSize;
        if (header.bitsPerPixel == 16 || header.bitsPerPixel == 32)
            readMasks(source, header);
        if (header.pixelOffset < header.tableOffset)
            invalid();
        return header;
    }

    // The colour table, sized by the room between the headers and the pixel array, and never
    // more than the bit depth can index. Indices past its end read as black.
    std::size_t colourTableEntrySize(const Header& header) { return header.headerSize == 12 ? 3 : 4; }

    std::uint64_t colourTableEntries(const Header& header)
    {
        std::uint64_t entries = std::uint64_t(1) << header.bitsPerPixel;
        if (header.coloursUsed != 0 && header.coloursUsed < entries && header.headerSize != 16)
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

    // A file whose pixels are already 24 bits, or 32 bits with each colour in a byte of its own,
    // is read straight into the bitmap's store and keeps its layout.
    bool keepsItsLayout(const Header& header)
    {
        if (header.compression == rle8 || header.compression == rle4)
            return false;
        if (header.bitsPerPixel == 24)
            return true;
        if (header.bitsPerPixel != 32)
            return false;
        const int r = header.channels[0].wholeByte();
        const int g = header.channels[1].wholeByte();
        const int b = header.channels[2].wholeByte();
        return r >= 0 && g >= 0 && b >= 0;
    }

    // A header of a few bytes can announce a picture of hundreds of megabytes, and every pixel
    // that the file does not supply would be black. Such a picture is refused before its store is
    // allocated, unless it is small enough to be harmless. The allowed expansion covers every
    // honest file: uncompressed rows widen at most 24 times (1 bit per pixel becomes 3 bytes), and
    // run-length data holds at most 255 pixels, 765 bytes of store, in a pair of bytes.
    void checkProportion(const Header& header, std::uint64_t fileSize, bool keepsLayout)
    {
        constexpr std::uint64_t harmlessStore = std::uint64_t(64) << 20;
        const bool runLength = header.compression == rle8 || header.compression == rle4;
        const std::uint64_t expansion = runLength ? 512 : 32;
        const int storeBits = keepsLayout ? header.bitsPerPixel : 24;
        const std::uint64_t store
            = Bitmap::strideFor(int(header.width), storeBits) * std::uint64_t(header.height);
        if (store > harmlessStore && store / expansion > fileSize)
            invalid();
    }

    SavedHeader headerToKeep(const Header& header, bool keepsLayout)
    {
        SavedHeader saved;
        if (keepsLayout && !header.os2 && header.headerSize >= 40) {
            saved.infoHeader = header.infoBytes;
            saved.masks = header.maskBytes;
            return saved;
        }
        // Converted to 24 bits: a plain 40-byte header that keeps the resolution.
        saved.infoHeader.assign(40, 0);
        if (!header.os2 && header.headerSize >= 40)
            std::copy_n(header.infoBytes.begin() + 24, 8, saved.infoHeader.begin() + 24);
        saved.infoHeader[0] = 40;
        return saved;
    }

    Bitmap readDirect(const ByteSource& source, const Header& header)
    {
        Bitmap::Format format;
        format.bitsPerPixel = header.bitsPerPixel;
        if (header.bitsPerPixel == 32) {
            format.redByte = header.channels[0].wholeByte();
            format.greenByte = header.channels[1].wholeByte();
            format.blueByte = header.channels[2].wholeByte();
            format.spareByte = header.channels[3].mask != 0 ? 0xFF : 0;
        }
        Bitmap bitmap = Bitmap::uninitialised(int(header.width), int(header.height), format, header.topDown);
        auto store = bitmap.pixelArray();
        std::size_t got = 0;
        if (header.pixelOffset < source.size())
            got = source.readAt(header.pixelOffset, store.data(), store.size());
        std::memset(store.data() + got, 0, store.size() - got);
        return bitmap;
    }

    // The pixel array as the file has it, cut where the file ends.
    std::vector<std::uint8_t> readPixelArray(
        const ByteSource& source, const Header& header, std::uint64_t expected)
    {
        std::vector<std::uint8_t> data;
        if (header.pixelOffset >= source.size())
            return data;
        data.resize(std::size_t(std::min<std::uint64_t>(expected, source.size() - header.pixelOffset)));
        data.resize(source.readAt(header.pixelOffset, data.data(), data.size()));
        return data;
    }

    // Turns rows of the file's pixels into rows of 24-bit pixels.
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
                } else if (bits == 24) {
                    putBgr(out, std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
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
    std::int64_t fileRowOf(const Header& header, std::int64_t y)
    {
        return header.topDown ? y : header.height - 1 - y;
    }

    void convertRows(const std::vector<std::uint8_t>& data, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap)
    {
        const RowConverter converter(header, table);
        const std::size_t fileStride = Bitmap::strideFor(int(header.width), header.bitsPerPixel);
        for (int y = 0; y < bitmap.height(); ++y) {
            const std::uint64_t rowStart = std::uint64_t(fileRowOf(header, y)) * fileStride;
            const std::size_t available = rowStart >= data.size()
                ? 0
                : std::size_t(std::min<std::uint64_t>(fileStride, data.size() - rowStart));
            converter.convert(
                data.data() + (available ? rowStart : 0), available, bitmap.row(y), bitmap.width());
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
    // firstY.
    void decodeRunLength(const ByteSource& source, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap, int firstY)
    {
        const int width = bitmap.width();
        const std::int64_t height = header.height;
        const bool fourBit = header.compression == rle4;
        for (int y = 0; y < bitmap.height(); ++y)
            std::memset(bitmap.row(y), 0, bitmap.stride());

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
        while (fileRow <= lastFileRow && data.ensure(2) == 2) {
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
                    break;
                x += data[0];
                fileRow += data[1];
                data.skip(2);
            } else {
                const std::size_t bytes = fourBit ? (std::size_t(value) + 1) / 2 : value;
                const std::size_t present = data.ensure((bytes + 1) / 2 * 2);
                for (int i = 0; i < value && std::size_t(fourBit ? i / 2 : i) < present; ++i)
                    put(nibble(data[std::size_t(fourBit ? i / 2 : i)], i));
                data.skip(present);
            }
        }
    }

    struct PixelPlan {
        Header header;
        std::array<std::uint32_t, 256> table {};
        bool keepsLayout = false;
        bool runLength = false;
    };

    // Everything before the pixels: the headers, the checks on what they announce, and the colour
    // table. The whole picture and one of its rows are read after the same checks, so that both
    // refuse the same files.
    PixelPlan planPixels(const ByteSource& source)
    {
        PixelPlan plan;
        plan.header = readHeaders(source);
        plan.keepsLayout = keepsItsLayout(plan.header);
        checkProportion(plan.header, source.size(), plan.keepsLayout);
        plan.runLength = plan.header.compression == rle8 || plan.header.compression == rle4;
        if (!plan.keepsLayout && plan.header.bitsPerPixel <= 8)
            plan.table = readColourTable(source, plan.header);
        return plan;
    }

    std::string headerName(std::uint32_t size)
    {
        switch (size) {
        case 12:
            return "BITMAPCOREHEADER";
        case 16:
        case 64:
            return "OS/2 2.x";
        case 40:
            return "BITMAPINFOHEADER";
        case 52:
            return "BITMAPV2INFOHEADER";
        case 56:
            return "BITMAPV3INFOHEADER";
        case 108:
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

std::size_t MemorySource::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    // An empty read may come with no buffer at all, which memcpy must not see.
    if (offset >= m_bytes.size() || size == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - std::size_t(offset));
    std::memcpy(data, m_bytes.data() + offset, n);
    return n;
}

FileSource::FileSource(const std::string& path, Links links) : m_file(path, links) { }

std::size_t FileSource::readAt(std::uint64_t offset, void* data, std::size_t size) const
{
    return m_file.readAt(offset, data, size);
}

Bitmap decodeBmp(const ByteSource& source)
{
    if (source.size() == 0)
        return Bitmap();
    const PixelPlan plan = planPixels(source);
    const Header& header = plan.header;
    if (plan.keepsLayout) {
        Bitmap bitmap = readDirect(source, header);
        bitmap.savedHeader = headerToKeep(header, true);
        return bitmap;
    }

    Bitmap bitmap = Bitmap::uninitialised(int(header.width), int(header.height), Bitmap::Format {}, false);
    if (plan.runLength) {
        decodeRunLength(source, header, plan.table, bitmap, 0);
    } else {
        const std::uint64_t expected
            = Bitmap::strideFor(int(header.width), header.bitsPerPixel) * std::uint64_t(header.height);
        convertRows(readPixelArray(source, header, expected), header, plan.table, bitmap);
        const std::size_t used = std::size_t(bitmap.width()) * 3;
        for (int y = 0; y < bitmap.height(); ++y)
            std::memset(bitmap.row(y) + used, 0, bitmap.stride() - used);
    }
    bitmap.savedHeader = headerToKeep(header, false);
    return bitmap;
}

Bitmap decodeBmpRow(const ByteSource& source, int y, int width)
{
    if (source.size() == 0)
        return Bitmap();
    const PixelPlan plan = planPixels(source);
    const Header& header = plan.header;
    Bitmap bitmap = Bitmap::uninitialised(int(std::min<std::int64_t>(width, header.width)),
        int(std::min<std::int64_t>(std::int64_t(y) + 1, header.height)), Bitmap::Format {}, false);
    if (plan.runLength) {
        decodeRunLength(source, header, plan.table, bitmap, y);
        return bitmap;
    }
    for (int above = 0; above < bitmap.height(); ++above)
        std::memset(bitmap.row(above), 0, bitmap.stride());
    if (y >= header.height)
        return bitmap;
    // Only the bytes of the row's first pixels are read.
    const std::size_t fileStride = Bitmap::strideFor(int(header.width), header.bitsPerPixel);
    const std::size_t needed = Bitmap::strideFor(bitmap.width(), header.bitsPerPixel);
    const std::uint64_t rowStart = header.pixelOffset + std::uint64_t(fileRowOf(header, y)) * fileStride;
    std::vector<std::uint8_t> row(std::min(needed, fileStride), 0);
    const std::size_t got = rowStart < source.size() ? source.readAt(rowStart, row.data(), row.size()) : 0;
    // A picture kept in its layout is read straight into its store, where the bytes past the
    // file's end are zero, so a cut pixel keeps the bytes it has; a converted one is black in
    // every pixel that the file does not hold whole.
    const std::size_t available = plan.keepsLayout ? row.size() : got;
    RowConverter(header, plan.table).convert(row.data(), available, bitmap.row(y), bitmap.width());
    return bitmap;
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

Bitmap loadBmpFile(const std::string& path, Links links) { return decodeBmp(FileSource(path, links)); }

}
