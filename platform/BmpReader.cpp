// A BMP reader for files from anywhere, written to the stb_image and Wuffs discipline: every read
// goes through a bounds-checked cursor, every size is computed in 64 bits and checked against the
// source's size and the pixel cap before anything is allocated, and every pixel of the result is
// written, with black where the file supplies nothing.

#include "BmpFile.h"
#include "Error.h"
#include "FileSource.h"
#include "MemorySource.h"

#include <algorithm>
#include <array>
#include <bit>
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
    std::array<std::uint32_t, 256> readColourTable(const ByteSource& source, const Header& header)
    {
        std::array<std::uint32_t, 256> table {};
        const std::size_t entrySize = header.headerSize == 12 ? 3 : 4;
        std::uint64_t entries = std::uint64_t(1) << header.bitsPerPixel;
        if (header.coloursUsed != 0 && header.coloursUsed < entries && header.headerSize != 16)
            entries = header.coloursUsed;
        entries = std::min<std::uint64_t>(entries, (header.pixelOffset - header.tableOffset) / entrySize);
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

    void convertRows(const std::vector<std::uint8_t>& data, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap)
    {
        const int width = int(header.width);
        const int height = int(header.height);
        const int bits = header.bitsPerPixel;
        const std::size_t fileStride = Bitmap::strideFor(width, bits);

        std::vector<std::uint32_t> sixteenBit;
        if (bits == 16) {
            // Every 16-bit value's colour, looked up instead of recomputed per pixel.
            sixteenBit.resize(65536);
            for (std::uint32_t v = 0; v < 65536; ++v)
                sixteenBit[v] = header.channels[2].extract(v)
                    | std::uint32_t(header.channels[1].extract(v)) << 8
                    | std::uint32_t(header.channels[0].extract(v)) << 16;
        }

        for (int fileRow = 0; fileRow < height; ++fileRow) {
            const int y = header.topDown ? fileRow : height - 1 - fileRow;
            std::uint8_t* out = bitmap.row(y);
            const std::uint64_t rowStart = std::uint64_t(fileRow) * fileStride;
            const std::size_t available = rowStart >= data.size()
                ? 0
                : std::size_t(std::min<std::uint64_t>(fileStride, data.size() - rowStart));
            const std::uint8_t* in = data.data() + (available ? rowStart : 0);
            for (int x = 0; x < width; ++x, out += 3) {
                const std::uint64_t bitOffset = std::uint64_t(x) * std::uint64_t(bits);
                if ((bitOffset + std::uint64_t(bits) + 7) / 8 > available) {
                    putBgr(out, 0);
                    continue;
                }
                const std::uint8_t* p = in + bitOffset / 8;
                if (bits <= 8) {
                    const int shift = 8 - bits - int(bitOffset % 8);
                    putBgr(out, table[(p[0] >> shift) & ((1 << bits) - 1)]);
                } else if (bits == 16) {
                    putBgr(out, sixteenBit[std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8]);
                } else if (bits == 24) {
                    putBgr(out, std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16);
                } else {
                    std::uint32_t value = p[0];
                    value |= std::uint32_t(p[1]) << 8;
                    value |= std::uint32_t(p[2]) << 16;
                    value |= std::uint32_t(p[3]) << 24;
                    putBgr(out,
                        header.channels[2].extract(value)
                            | std::uint32_t(header.channels[1].extract(value)) << 8
                            | std::uint32_t(header.channels[0].extract(value)) << 16);
                }
            }
        }
    }

    // Run-length encoded 8- and 4-bit pixels. Pixels that the runs skip or never reach stay black;
    // runs that leave the picture are clipped and the decoding stops at the top row.
    void decodeRunLength(const std::vector<std::uint8_t>& data, const Header& header,
        const std::array<std::uint32_t, 256>& table, Bitmap& bitmap)
    {
        const int width = int(header.width);
        const int height = int(header.height);
        const bool fourBit = header.compression == rle4;
        for (int y = 0; y < height; ++y)
            std::memset(bitmap.row(y), 0, bitmap.stride());

        std::size_t at = 0;
        std::int64_t x = 0;
        std::int64_t fileRow = 0;
        auto put = [&](std::uint8_t index) {
            if (x < width && fileRow < height)
                putBgr(bitmap.row(int(height - 1 - fileRow)) + std::size_t(x) * 3, table[index]);
            ++x;
        };
        auto nibble = [&](std::uint8_t byte, int i) -> std::uint8_t {
            return fourBit ? std::uint8_t(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
        };
        while (fileRow < height && at + 2 <= data.size()) {
            const std::uint8_t count = data[at];
            const std::uint8_t value = data[at + 1];
            at += 2;
            if (count > 0) {
                for (int i = 0; i < count && x < width; ++i)
                    put(nibble(value, i));
                continue;
            }
            if (value == 0) {
                x = 0;
                ++fileRow;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (at + 2 > data.size())
                    break;
                x += data[at];
                fileRow += data[at + 1];
                at += 2;
            } else {
                const std::size_t bytes = fourBit ? (std::size_t(value) + 1) / 2 : value;
                for (int i = 0; i < value && at + std::size_t(fourBit ? i / 2 : i) < data.size(); ++i)
                    put(nibble(data[at + std::size_t(fourBit ? i / 2 : i)], i));
                at += (bytes + 1) / 2 * 2;
            }
        }
    }

}

Bitmap decodeBmp(const ByteSource& source)
{
    if (source.size() == 0)
        return Bitmap();
    const Header header = readHeaders(source);
    const bool keepsLayout = keepsItsLayout(header);
    checkProportion(header, source.size(), keepsLayout);
    if (keepsLayout) {
        Bitmap bitmap = readDirect(source, header);
        bitmap.savedHeader = headerToKeep(header, true);
        return bitmap;
    }

    std::array<std::uint32_t, 256> table {};
    if (header.bitsPerPixel <= 8)
        table = readColourTable(source, header);
    const bool runLength = header.compression == rle8 || header.compression == rle4;
    const std::uint64_t expected = runLength
        ? source.size()
        : Bitmap::strideFor(int(header.width), header.bitsPerPixel) * std::uint64_t(header.height);
    const auto data = readPixelArray(source, header, expected);

    Bitmap bitmap = Bitmap::uninitialised(int(header.width), int(header.height), Bitmap::Format {}, false);
    if (runLength) {
        decodeRunLength(data, header, table, bitmap);
    } else {
        convertRows(data, header, table, bitmap);
        const std::size_t used = std::size_t(bitmap.width()) * 3;
        for (int y = 0; y < bitmap.height(); ++y)
            std::memset(bitmap.row(y) + used, 0, bitmap.stride() - used);
    }
    bitmap.savedHeader = headerToKeep(header, false);
    return bitmap;
}

Bitmap decodeBmp(std::span<const std::uint8_t> bytes) { return decodeBmp(MemorySource(bytes)); }

Bitmap loadBmpFile(const std::string& path, Links links) { return decodeBmp(FileSource(path, links)); }

}
