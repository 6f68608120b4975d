#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/// Builds the smallest baseline JPEG files in code: every 8 × 8 block holds only a zero DC
/// difference and an end of block, 2 bits a block, so every pixel decodes as mid-gray 128.
/// Enough to state a header field or a cut in a test case; real pictures come from cjpeg.
struct JpegBuilder {
    std::uint16_t width = 16;
    std::uint16_t height = 16;
    int components = 3; // 1 grayscale, 3 YCbCr, 4 CMYK
    /// For a progressive grayscale file: the bits of successive approximation of its AC
    /// coefficients. The file has a DC scan, and for each of the 63 AC coefficients a first scan
    /// and this many refining scans: 1 + 63 × (1 + bits) scans. Empty for a baseline file.
    std::optional<int> refiningBits;
    /// In a progressive file, codes the blocks of each AC scan as runs of 16384 ends of block,
    /// 16 bits a run, so that a large picture takes a few bytes a scan.
    bool endOfBlockRuns = false;
    /// A comment segment of this many bytes (at most 65533) before the frame, to make the file
    /// as long as a test needs.
    std::size_t commentBytes = 0;
    /// Ends the scan's data after this many bytes and puts the end-of-image marker there.
    std::optional<std::size_t> scanBytes;
    /// Cuts the finished file to this many bytes.
    std::optional<std::size_t> truncateTo;

    std::vector<std::uint8_t> build() const;
    /// Where the start-of-frame segment's height field lies in a built file.
    static constexpr std::size_t frameHeightOffset = 2 + 69 + 5;
};
