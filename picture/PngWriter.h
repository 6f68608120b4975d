#pragma once

#include "Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

/// The bitmap as a PNG file: 8-bit RGB, or RGBA where its pixels have alpha, not interlaced,
/// with its resolution where it has one and no gamma, chromaticity, sRGB or colour-profile
/// chunk, so that every reader takes the samples exactly as stored.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);

/// Saves the bitmap as a PNG file, as saveBmpFile saves a BMP file: durably, replacing the file
/// at path by the same rules, a new file taking its mode, owner and group from attributesOf.
/// Failures say "Cannot create file …" with the system's cause.
void savePngFile(const Bitmap& bitmap, const std::string& path, const std::string& attributesOf = {});

}
