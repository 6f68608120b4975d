#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

/// The complete file header and information header that precede a bitmap's pixel array.
std::vector<std::uint8_t> bmpHeaders(const Bitmap& bitmap);

/// The header a picture converted from another format is saved with: the plain 40-byte header for
/// 24 bits a pixel, or for 32 bits with an alpha mask the 108-byte version 4 header with the masks
/// of blue, green, red and alpha bytes in that order. Resolutions are in pixels per metre, 0 where
/// the picture gives none.
SavedHeader convertedHeader(bool withAlpha, std::uint32_t xPixelsPerMetre, std::uint32_t yPixelsPerMetre);

/// Saves the bitmap as a BMP file, durably and replacing the file at path. A 0 × 0 bitmap gives
/// an empty file. A new file takes its mode, owner and group from attributesOf (see
/// writeFileDurably). Failures say "Cannot create file …" with the system's cause. Returns
/// writeFileDurably's note of a second name left behind, or nothing.
std::string saveBmpFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf = {});

}
