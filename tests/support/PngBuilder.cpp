/*
 * Assembles a PNG in memory from the struct's fields. The samples are filtered row by row,
 * compressed into one zlib stream, cut into IDAT chunks and framed by the signature, IHDR, the
 * caller's extra chunks and IEND. The fields go in without being checked against each other, so a
 * test can describe a file whose header and pixels disagree. The stream may come from one
 * compression call, from flushed pieces or ready-made from the caller, and the cut to a given
 * length comes last.
 */
#include "PngBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <zlib.h>

std::vector<std::uint8_t> PngBuilder::bigEndian32(std::uint32_t value)
{
    return { std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
        std::uint8_t(value) };
}

std::vector<std::uint8_t> PngBuilder::chunk(const std::string& type, const std::vector<std::uint8_t>& data)
{
    // The length counts the data alone, without type and CRC.
    std::vector<std::uint8_t> bytes = bigEndian32(std::uint32_t(data.size()));
    bytes.insert(bytes.end(), type.begin(), type.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The CRC covers type and data, so it starts after the 4 length bytes.
    const uLong crc = crc32(0, bytes.data() + 4, uInt(bytes.size() - 4));
    const auto crcBytes = bigEndian32(std::uint32_t(crc));
    bytes.insert(bytes.end(), crcBytes.begin(), crcBytes.end());
    return bytes;
}

std::size_t PngBuilder::filterStep() const
{
    // Types 0 and 3 have one channel. 16-bit truecolour gives 3 * 16 / 8 = 6; a 1-bit palette
    // gives 1 / 8 = 0, raised to 1.
    const std::size_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    return std::max<std::size_t>(channels * bitDepth / 8, 1);
}

std::vector<std::uint8_t> PngBuilder::filteredRows() const
{
    // Derived from the samples, not from width: samples must hold height rows of equal length, and
    // a remainder of the division is left out.
    const std::size_t rowBytes = height ? samples.size() / height : 0;
    const std::size_t step = filterStep();
    std::vector<std::uint8_t> raw;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t filter = filters.empty() ? 0 : filters[y % filters.size()];
        raw.push_back(filter);
        const std::uint8_t* row = samples.data() + y * rowBytes;
        const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
        // Predictions read the unfiltered samples, not the bytes already put in raw, because a
        // decoder has restored those neighbours by the time it needs them.
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours to the left, above, and above to the left; 0 outside the picture.
            const int a = i >= step ? row[i - step] : 0;
            const int b = above ? above[i] : 0;
            const int c = i >= step && above ? above[i - step] : 0;
            int predicted = 0;
            if (filter == 1) {
                predicted = a;
            } else if (filter == 2) {
                predicted = b;
            } else if (filter == 3) {
                predicted = (a + b) / 2;
            } else if (filter == 4) {
                // Paeth takes the neighbour nearest to a + b - c, with ties going to a, then b.
                // For a = 10, b = 20, c = 15, p is 15 and the distances are 5, 5 and 0, so c is
                // chosen.
                const int p = a + b - c;
                const int pa = std::abs(p - a);
                const int pb = std::abs(p - b);
                const int pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference wraps modulo 256: 5 - 250 = -245 is stored as 11, and the decoder's
            // addition wraps back to 5.
            raw.push_back(std::uint8_t(row[i] - predicted));
        }
    }
    return raw;
}

namespace {

// The rows compressed at encode's level, with a full flush after each `every` bytes.
std::vector<std::vector<std::uint8_t>> freshPieces(const std::vector<std::uint8_t>& raw, std::size_t every)
{
    z_stream stream {};
    if (deflateInit(&stream, 3) != Z_OK)
        throw std::runtime_error("zlib could not start to compress");
    std::vector<std::vector<std::uint8_t>> pieces;
    // The test for 0 makes one piece even of empty input, so the stream is still finished. `every`
    // must be above 0 or the loop would not advance; build() calls this only then. 10 bytes in
    // pieces of 4 give 4, 4 and 2.
    for (std::size_t at = 0; at == 0 || at < raw.size(); at += every) {
        const std::size_t size = std::min(every, raw.size() - at);
        const bool last = at + size >= raw.size();
        // The spare bytes leave room for what a flush adds. An output filled to the brim counts as
        // a failure below, since zlib might hold more.
        std::vector<std::uint8_t> piece(deflateBound(&stream, uLong(size)) + 16);
        stream.next_in = const_cast<Bytef*>(raw.data() + at);
        stream.avail_in = uInt(size);
        stream.next_out = piece.data();
        stream.avail_out = uInt(piece.size());
        // A full flush ends on a byte boundary and forgets the earlier data, so later pieces do
        // not refer back. The pieces still form one zlib stream: the header is in the first, the
        // checksum in the last.
        const int status = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
        if (status != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0 || stream.avail_out == 0) {
            deflateEnd(&stream);
            throw std::runtime_error("zlib could not compress a piece");
        }
        piece.resize(piece.size() - stream.avail_out);
        pieces.push_back(std::move(piece));
    }
    deflateEnd(&stream);
    return pieces;
}

}

std::vector<std::uint8_t> PngBuilder::build() const
{
    std::vector<std::uint8_t> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    auto append = [&](const std::vector<std::uint8_t>& bytes) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    };

    std::vector<std::uint8_t> header = bigEndian32(width);
    const auto heightBytes = bigEndian32(height);
    header.insert(header.end(), heightBytes.begin(), heightBytes.end());
    header.insert(header.end(), { bitDepth, colourType, 0, 0, interlace });
    append(chunk("IHDR", header));
    for (const Chunk& extra : beforePixels)
        append(chunk(extra.type, extra.data));

    // The compressed stream's pieces, each split into chunks of its own.
    std::vector<std::vector<std::uint8_t>> pieces;
    // A ready-made stream wins over freshEvery, and the samples are then not read.
    if (pixelStream) {
        pieces.push_back(*pixelStream);
    } else if (freshEvery > 0) {
        pieces = freshPieces(filteredRows(), freshEvery);
    } else {
        const std::vector<std::uint8_t> raw = filteredRows();
        // In: the room in the buffer. Out: the bytes written, to which the stream is then cut.
        uLongf size = compressBound(uLong(raw.size()));
        std::vector<std::uint8_t> stream(size);
        if (compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 9) != Z_OK)
            throw std::runtime_error("zlib could not compress the pixels");
        stream.resize(size);
        pieces.push_back(std::move(stream));
    }
    for (const std::vector<std::uint8_t>& piece : pieces) {
        // At least 1, so that the loop below also ends for an empty piece, which gets one empty
        // IDAT. Splitting starts anew with each piece, so no chunk spans two of them.
        const std::size_t size = pixelChunkSize ? pixelChunkSize : std::max<std::size_t>(piece.size(), 1);
        for (std::size_t at = 0; at == 0 || at < piece.size(); at += size) {
            const auto end = std::min(piece.size(), at + size);
            append(
                chunk("IDAT", { piece.begin() + std::ptrdiff_t(at), piece.begin() + std::ptrdiff_t(end) }));
        }
    }
    append(chunk("IEND", {}));
    if (truncateTo && *truncateTo < file.size())
        file.resize(*truncateTo);
    return file;
}
