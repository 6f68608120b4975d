#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Builds PNG files in code, so that each test case states the one chunk or field it is about.
/// The pixel stream is compressed with zlib and every chunk gets its true CRC unless a case
/// asks for another.
struct PngBuilder {
    struct Chunk {
        std::string type;
        std::vector<std::uint8_t> data;
    };

    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::uint8_t bitDepth = 8;
    std::uint8_t colourType = 2; // truecolour
    std::uint8_t interlace = 0;
    /// The rows' samples as the file stores them, big-endian, without the filter bytes, which
    /// build() adds.
    std::vector<std::uint8_t> samples;
    /// Each row's filter, 0 (none) to 4 (Paeth), applied by build(); row y takes entry
    /// y % size(). None for every row where empty.
    std::vector<std::uint8_t> filters;
    /// Splits the compressed pixel stream into IDAT chunks of at most this many bytes; one chunk
    /// where 0.
    std::size_t pixelChunkSize = 0;
    /// Compresses the rows in pieces of this many of their bytes, each but the last ending in a
    /// full flush and in a chunk of its own, as encode writes a long carrier's first rows; the
    /// stream unbroken, at zlib's level 9, where 0.
    std::size_t freshEvery = 0;
    /// Chunks between IHDR and IDAT, such as PLTE, tRNS or gAMA.
    std::vector<Chunk> beforePixels;
    /// Replaces the compressed pixel stream.
    std::optional<std::vector<std::uint8_t>> pixelStream;
    /// Cuts the finished file to this many bytes.
    std::optional<std::size_t> truncateTo;

    std::vector<std::uint8_t> build() const;

    /// Offset of IHDR's CRC and of the first IDAT chunk's length field in a built file without
    /// chunks before the pixels.
    static constexpr std::size_t headerCrcOffset = 29;
    static constexpr std::size_t pixelChunkOffset = 33;

    /// One chunk: length, type, data and CRC.
    static std::vector<std::uint8_t> chunk(const std::string& type, const std::vector<std::uint8_t>& data);
    static std::vector<std::uint8_t> bigEndian32(std::uint32_t value);
    /// The bytes that one pixel of this file's colour type and depth takes, at least 1: the
    /// distance at which the filters look left.
    std::size_t filterStep() const;
    /// The rows as the compressed stream holds them: each its filter byte, then its samples
    /// filtered.
    std::vector<std::uint8_t> filteredRows() const;
};
