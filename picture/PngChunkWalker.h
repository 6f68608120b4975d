#pragma once

#include "ByteSource.h"
#include "PngFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

/// One chunk of a PNG file as its header states it.
struct PngChunk {
    std::uint64_t at = 0; // the offset of its length field
    std::uint32_t length = 0;
    std::array<std::uint8_t, 4> type {};

    std::uint64_t dataAt() const { return at + png::chunkHeaderSize; }
    std::uint64_t end() const { return at + png::chunkFrameSize + length; }
    bool isPixelChunk() const { return type == png::pixelChunkType; }
};

/// Walks the chunks of a PNG file as libpng's reader walks them, with libpng's checks and its
/// words for what it refuses, and checks their CRCs. Refusals name the file by `name`.
class PngChunkWalker {
public:
    PngChunkWalker(const ByteSource& source, std::string name);

    /// The most data that libpng allows a pixel chunk of a picture of this size and form.
    static std::uint64_t pixelChunkLimit(
        std::uint32_t width, std::uint32_t height, int channels, int bitDepth, bool interlaced);

    /// The header of the chunk at `at`, refused as libpng refuses it: where the file ends, where
    /// its length is out of range, where its type is not one, or where its data are longer than
    /// libpng allows, pixelChunkLimit for a pixel chunk.
    PngChunk header(std::uint64_t at, std::uint64_t pixelChunkLimit) const;
    /// Refuses the chunk unless the file holds it whole and its CRC matches, read a piece of
    /// png::pixelPiece bytes at a time into `piece`. A chunk whose data fit in one piece is read
    /// once: its data are then left in `piece`, and the result is true.
    bool checkCrc(const PngChunk& chunk, std::vector<std::uint8_t>& piece) const;
    /// Why the chunk holding the byte before `stop` is not whole or does not match its CRC; empty
    /// where it is, or where no chunk holds that byte. The chunks are walked by their lengths
    /// from the signature on, as a reader that stopped at `stop` has read them.
    std::string stoppedChunkCause(std::uint64_t stop) const;

    const std::string& name() const { return m_name; }
    const ByteSource& source() const { return m_source; }

private:
    std::string crcCause(const PngChunk& chunk, std::vector<std::uint8_t>& piece, bool& held) const;

    const ByteSource& m_source;
    std::string m_name;
};

}
