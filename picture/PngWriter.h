#pragma once

#include "Bitmap.h"
#include "PngRows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

/// The rows as a PNG file: 8-bit RGB, RGBA with alpha, or 8-bit palette indices where the rows
/// have a palette, not interlaced, without row filters,
/// with their resolution where they have one and no gamma, chromaticity, sRGB or colour-profile
/// chunk, so that every reader takes the samples exactly as stored. The rows go to zlib's deflate
/// a piece at a time, and the file is its compressed data in pixel chunks of png::pixelPiece
/// bytes.
std::vector<std::uint8_t> encodePng(const PngRows& rows);
/// The bitmap as such a file, RGBA where its pixels have alpha.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);

/// Saves the rows as a PNG file, as saveBmpFile saves a BMP file: durably, replacing the file
/// at path by the same rules, a new file taking its mode, owner and group from attributesOf.
/// Failures say "Cannot create file …" with the system's cause. Returns saveBmpFile's note.
std::string savePngFile(const PngRows& rows, const std::string& path, const std::string& attributesOf = {});
std::string savePngFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf = {});

}
