#pragma once

#include "PictureMessages.h"
#include "base/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Facts of the PNG format that the reader, the row stream and the writer share.
namespace picture::png {

inline constexpr const char* formatName = "PNG";
inline constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
// A chunk is its data's length, its type, its data and a CRC of the type and the data.
inline constexpr std::uint64_t chunkHeaderSize = 8;
inline constexpr std::uint64_t chunkFrameSize = 12;
inline constexpr std::uint32_t largestChunk = 0x7FFFFFFF;
inline constexpr std::array<std::uint8_t, 4> pixelChunkType { 'I', 'D', 'A', 'T' };

/// The pixel data's piece: encode writes its pixel chunks this large, and the row stream reads a
/// chunk at most this much at a time, so that a short text's decode reads one chunk in one read.
inline constexpr std::size_t pixelPiece = std::size_t(1) << 18;

/// encode ends the compressed stream's blocks and empties its window after each this many bytes of
/// the filtered rows, and ends the pixel chunk there too, so that a reader can inflate the pieces
/// between on threads of their own. A piece costs the four bytes of the empty block that ends it,
/// and a window's worth of matches at its start.
inline constexpr std::size_t independentPiece = std::size_t(1) << 18;
/// The empty stored block that a full flush of deflate ends with, at a byte boundary.
inline constexpr std::array<std::uint8_t, 4> fullFlushMark { 0x00, 0x00, 0xFF, 0xFF };

/// The most libpng may allocate for one chunk other than the pixels', such as a decompressed
/// text or colour profile; libpng also refuses any such chunk longer than this.
inline constexpr std::size_t chunkMemoryLimit = std::size_t(8) << 20;

[[noreturn]] inline void refuse(const std::string& name, const std::string& cause)
{
    throw base::Error(messages::unreadablePicture(formatName, name, cause));
}

inline std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    std::uint32_t value = bytes[0];
    value = value << 8 | bytes[1];
    value = value << 8 | bytes[2];
    value = value << 8 | bytes[3];
    return value;
}

}
