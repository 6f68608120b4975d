#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picture {

/// What a picture file says about itself in its headers, as `talvika-cli info` shows it. Filled
/// from the headers alone, without decoding a pixel.
struct PictureFacts {
    std::string format; // "BMP", "PNG", "JPEG"
    std::int64_t width = 0;
    std::int64_t height = 0;
    /// Bits per pixel as the file stores them: 8 for a palette BMP, 24 for 8-bit RGB.
    int bitsPerPixel = 0;
    std::string compression; // "none", "RLE8", "bit fields", "deflate", "baseline", ...
    /// Further facts of the format, in the order shown: { "Header size", "40 bytes" },
    /// { "Row order", "bottom-up" }, { "Colour type", "palette" }, { "Interlacing", "Adam7" }.
    std::vector<std::pair<std::string, std::string>> details;
    std::uint64_t fileSize = 0;
};

}
