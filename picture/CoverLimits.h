#pragma once

#include <cstdint>
#include <string>

namespace picture {

/// Deflate, and a Huffman-coded JPEG, expand their data at most about 1,032 times: a deflate
/// block turns 258 bytes into 2 bits, and a JPEG needs at least 2 bits for an 8 × 8 block of
/// 64 samples.
inline constexpr std::uint64_t maxExpansion = 1032;

/// Decoded data up to this size are allowed from any file, however short: allocating them is
/// harmless. Beyond it, a reader refuses a header that announces far more than its file holds.
inline constexpr std::uint64_t harmlessDataBytes = std::uint64_t(64) << 20;

/// Why a cover of width × height pixels, whose decoded data takes decodedBytes, cannot come from
/// a file of fileSize bytes; empty when it can. A picture beyond the pixel cap is refused, and so
/// is one whose data are more than the file could hold, so that a header of a few bytes cannot make
/// the reader allocate gigabytes before it finds the data missing. Data up to 64 MiB are always
/// allowed.
std::string oversizeCause(
    std::uint64_t width, std::uint64_t height, std::uint64_t decodedBytes, std::uint64_t fileSize);

}
