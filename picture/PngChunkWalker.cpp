/*
 * Reads chunk headers at offsets the caller gives and checks the chunks' CRCs. A caller takes a
 * PngChunk from header, passes it to checkCrc and goes on at the chunk's end(); the walker itself
 * keeps no position. crcCause does the CRC work and returns its finding as text, which checkCrc
 * turns into a refusal and stoppedChunkCause passes back.
 */
#include "PngChunkWalker.h"

#include <algorithm>
#include <zlib.h>

namespace picture {

namespace {

    // libpng's name of a chunk type in its messages: a byte that is no letter as [hex].
    std::string typeName(const std::array<std::uint8_t, 4>& type)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string name;
        for (const std::uint8_t c : type) {
            // The second half catches the bytes between 'Z' and 'a', which the range test alone
            // would let through: '_' is 0x5F, so "ID_T" becomes "ID[5F]T".
            if (c < 'A' || c > 'z' || (c > 'Z' && c < 'a')) {
                name += '[';
                name += digits[c >> 4];
                name += digits[c & 0x0F];
                name += ']';
            } else {
                name += char(c);
            }
        }
        return name;
    }

    bool isChunkType(const std::array<std::uint8_t, 4>& type)
    {
        return std::all_of(type.begin(), type.end(),
            [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    }

}

// The source is held by reference and must outlive the walker; the name is the walker's own.
PngChunkWalker::PngChunkWalker(const ByteSource& source, std::string name)
    : m_source(source)
    , m_name(std::move(name))
{
}

// For 10000 by 10000 pixels of 8-bit RGB, a row takes 30001 bytes and all rows 300010000; the
// overhead adds 6 + 5 * 10001, giving 300060011. For 100 by 100 the sum is only 30611, and the
// last line raises it to chunkMemoryLimit.
std::uint64_t PngChunkWalker::pixelChunkLimit(
    std::uint32_t width, std::uint32_t height, int channels, int bitDepth, bool interlaced)
{
    // libpng's own estimate: the rows' bytes, each with its filter byte and, interlaced, the
    // passes' extra filter bytes, and zlib's overhead of 5 bytes a stored block.
    std::uint64_t rowFactor
        = std::uint64_t(width) * std::uint64_t(channels) * (bitDepth > 8 ? 2 : 1) + 1 + (interlaced ? 6 : 0);
    std::uint64_t limit = png::largestChunk;
    // The division tests the product against 32 bits beforehand; rowFactor is at least 1, so it
    // never divides by zero. A larger product leaves the limit at largestChunk.
    if (height <= 0xFFFFFFFFu / rowFactor)
        limit = std::uint64_t(height) * rowFactor;
    rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
    limit += 6 + 5 * (limit / rowFactor + 1);
    limit = std::min<std::uint64_t>(limit, png::largestChunk);
    return std::max<std::uint64_t>(limit, png::chunkMemoryLimit);
}

PngChunk PngChunkWalker::header(std::uint64_t at, std::uint64_t pixelChunkLimit) const
{
    std::array<std::uint8_t, png::chunkHeaderSize> bytes {};
    if (m_source.readAt(at, bytes.data(), bytes.size()) != bytes.size())
        png::refuse(m_name, messages::pictureEndsEarly);
    PngChunk chunk;
    chunk.at = at;
    chunk.length = png::bigEndian32(bytes.data());
    std::copy(bytes.begin() + 4, bytes.end(), chunk.type.begin());
    // The order of the checks decides which cause is reported when several apply. None of them
    // looks at whether the file holds the data; checkCrc finds that out.
    if (chunk.length > png::largestChunk)
        png::refuse(m_name, messages::chunkLengthOutOfRange);
    if (!isChunkType(chunk.type))
        png::refuse(m_name, messages::chunkError(typeName(chunk.type), messages::invalidChunkType));
    if (chunk.length > (chunk.isPixelChunk() ? pixelChunkLimit : png::chunkMemoryLimit))
        png::refuse(m_name, messages::chunkError(typeName(chunk.type), messages::chunkTooLarge));
    return chunk;
}

std::string PngChunkWalker::crcCause(
    const PngChunk& chunk, std::vector<std::uint8_t>& piece, bool& held) const
{
    held = false;
    // The type, the data and the CRC in one read where the data fit in a piece.
    if (chunk.length <= png::pixelPiece) {
        // The 8 extra bytes are the type in front and the CRC behind, so the data start at
        // piece[4], not at piece[0]. With 13 bytes of data, piece has 21: the CRC covers the first
        // 17 and is stored in the last 4.
        piece.resize(std::size_t(chunk.length) + 8);
        if (m_source.readAt(chunk.at + 4, piece.data(), piece.size()) != piece.size())
            return messages::pictureEndsEarly;
        const uLong crc = crc32(0, piece.data(), uInt(chunk.length + 4));
        if (crc != png::bigEndian32(piece.data() + chunk.length + 4))
            return messages::chunkCrcError(typeName(chunk.type));
        held = true;
        return {};
    }
    piece.resize(png::pixelPiece);
    // The CRC starts with the type, taken from the header already read, and is then carried from
    // one piece to the next.
    uLong crc = crc32(0, chunk.type.data(), uInt(chunk.type.size()));
    // A chunk of 600000 bytes is read as 262144, 262144 and 75712. Each read overwrites the last,
    // so held stays false.
    for (std::uint64_t done = 0; done < chunk.length;) {
        const auto want = std::size_t(std::min<std::uint64_t>(piece.size(), chunk.length - done));
        if (m_source.readAt(chunk.dataAt() + done, piece.data(), want) != want)
            return messages::pictureEndsEarly;
        crc = crc32(crc, piece.data(), uInt(want));
        done += want;
    }
    std::array<std::uint8_t, 4> stored {};
    if (m_source.readAt(chunk.end() - 4, stored.data(), stored.size()) != stored.size())
        return messages::pictureEndsEarly;
    if (crc != png::bigEndian32(stored.data()))
        return messages::chunkCrcError(typeName(chunk.type));
    return {};
}

bool PngChunkWalker::checkCrc(const PngChunk& chunk, std::vector<std::uint8_t>& piece) const
{
    bool held = false;
    if (const std::string cause = crcCause(chunk, piece, held); !cause.empty())
        png::refuse(m_name, cause);
    return held;
}

std::string PngChunkWalker::stoppedChunkCause(std::uint64_t stop) const
{
    std::uint64_t at = png::signature.size();
    std::array<std::uint8_t, png::chunkHeaderSize> bytes {};
    // The header is taken apart here without header's checks, because this function reports a
    // cause and must not throw a refusal of its own.
    while (at < stop && m_source.readAt(at, bytes.data(), bytes.size()) == bytes.size()) {
        PngChunk chunk;
        chunk.at = at;
        chunk.length = png::bigEndian32(bytes.data());
        std::copy(bytes.begin() + 4, bytes.end(), chunk.type.begin());
        // A chunk that ends exactly at stop holds the byte before it, so it is checked and not
        // skipped. A first chunk with 13 bytes of data runs from 8 to 33: stop 33 checks it, stop
        // 34 moves on to the next.
        if (chunk.end() < stop) {
            at = chunk.end();
            continue;
        }
        std::vector<std::uint8_t> piece;
        bool held = false;
        return crcCause(chunk, piece, held);
    }
    return {};
}

}
