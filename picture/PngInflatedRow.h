#pragma once

#include "PngChunkWalker.h"
#include "PngRowStream.h"
#include "ZlibInflater.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace picture {

/// Where a PNG file's pixel data start, and how its rows are laid out, as its headers say.
struct PngRowStart {
    PngChunk firstChunk;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bytesPerPixel = 3;
    std::uint64_t pixelChunkLimit = 0;
    std::optional<PngRowStream::Palette> palette; // of a palette file

    const PngRowStream::Palette* paletteOrNone() const { return palette ? &*palette : nullptr; }
    std::uint64_t rowBytes() const { return std::uint64_t(width) * std::uint64_t(bytesPerPixel); }
    /// A row in the decompressed stream: its filter byte, then its pixels.
    std::uint64_t stride() const { return 1 + rowBytes(); }
};

/// How a stream's pixels of bytesPerPixel bytes are laid out: red, green, blue and, with 4, alpha;
/// a palette file's index byte is read as a palette, not by this.
Bitmap::Format pngSampleFormat(int bytesPerPixel);

/// The headers of a file whose row y can be streamed, as openPngRow says, read by libpng, which
/// checks them as for a whole load; nothing for any other file.
std::optional<PngRowStart> findPngRowStart(const ByteSource& source, const std::string& name, int y);

/// A place in the compressed stream where it starts afresh: the blocks before end at a byte
/// boundary, at the end of the chunk before, and nothing after refers back past it. position
/// counts the decompressed bytes before it.
struct PngFreshStart {
    PngChunk chunk;
    std::uint64_t position = 0;
};

/// Row y of a file that is not interlaced, inflated in order from the chunks as they come, as
/// libpng inflates them, a piece at a time instead of a row: from the stream's start, or from a
/// fresh start inside it, where it goes on as a read from the start would go on from there,
/// decoding the same slices of the same chunks.
class PngInflatedRow final : public PngRowStream {
public:
    PngInflatedRow(const ByteSource& source, const std::string& name, const PngRowStart& start, int y,
        const std::optional<PngFreshStart>& from = std::nullopt);
    PngInflatedRow(const PngInflatedRow&) = delete;
    PngInflatedRow& operator=(const PngInflatedRow&) = delete;

    int width() const override { return int(m_start.width); }
    const Bitmap::Format& format() const override { return m_format; }
    const Palette* palette() const override { return m_start.paletteOrNone(); }
    void read(std::uint8_t* pixels, std::size_t count) override;
    void finish() override;

    /// Decompresses up to row y, checking the filter bytes of the rows before it as libpng does
    /// once it has a row whole, and reads row y's. False where row y is not filtered by nothing
    /// or by its left neighbours. A read from a fresh start inside row y begins where it is, with
    /// the filter that was read before it, which must be nothing.
    bool startRow(int y);
    /// The next bytes of row y, whose filter is nothing; they may end inside a pixel.
    void readBytes(std::uint8_t* bytes, std::size_t size);
    std::uint64_t rowBytesLeft() const { return m_rowBytes - m_rowDone; }
    bool filteredByNothing() const { return m_filter == 0; }

private:
    void enterChunk(const PngChunk& chunk);
    void nextSlice();
    int inflateSlice(std::string& words);
    void inflateInto(std::uint8_t* out, std::size_t size, bool rowStart = false);
    void skip(std::uint64_t bytes);
    void findStreamEnd();
    void addLeftNeighbours(std::uint8_t* bytes, std::size_t size);
    std::uint64_t position() const { return m_fromPosition + m_inflater.stream().total_out; }

    PngChunkWalker m_walker;
    PngRowStart m_start;
    ZlibInflater m_inflater;
    bool m_started = false; // whether libpng's check of the first byte is done
    bool m_ended = false; // whether zlib has met the stream's end
    PngChunk m_chunk;
    std::uint64_t m_chunkGiven = 0; // the chunk's data bytes given to zlib
    std::vector<std::uint8_t> m_buffer;
    std::uint8_t* m_piece = nullptr; // the chunk's data from m_pieceFirst on
    std::uint64_t m_pieceFirst = 0;
    std::size_t m_pieceSize = 0;
    std::size_t m_bytesPerPixel;
    Bitmap::Format m_format;
    std::uint64_t m_rowBytes;
    std::uint64_t m_rowDone = 0;
    bool m_lastRow;
    std::uint64_t m_fromPosition = 0;
    std::uint8_t m_filter = 0;
    std::array<std::uint8_t, 4> m_left {}; // the bytes of the pixel left of the next one
};

}
