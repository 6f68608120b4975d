#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

/// How a PNG carrier is stored: any form the format allows, as other tools write carriers.
struct PngCarrierForm {
    std::uint8_t colourType = 2; // truecolour
    std::uint8_t bitDepth = 8;
    bool interlaced = false;
    /// Each row's filter, as PngBuilder takes them; none where empty.
    std::vector<std::uint8_t> filters;
    /// The pixel chunks' size; one chunk where 0.
    std::size_t chunkSize = 0;
    /// As PngBuilder takes it: pieces of the stream that end in a full flush and a chunk.
    std::size_t freshEvery = 0;
    std::uint32_t height = 2;
    /// How many entries a palette file's palette has; the indices past them read as black.
    std::size_t paletteEntries = 256;
    /// A tRNS chunk that makes white transparent.
    bool transparentWhite = false;
    /// The data row's samples past the length pixel other than red are random too, so that the
    /// stream is about as long as the row.
    bool noisy = false;
};

/// The default form as `change` changes it.
template<typename Change>
PngCarrierForm formWith(const Change& change)
{
    PngCarrierForm form;
    change(form);
    return form;
}

/// A carrier of the text's bytes: white, but for row 1, which holds the length pixel and then a
/// pixel for each byte, whose red sample is the byte (16-bit samples are the byte times 257). A
/// grey carrier stores the byte as its grey; a palette carrier's palette entry i is red i, and
/// its length pixel holds the length where it is below 256.
std::vector<std::uint8_t> pngCarrier(const std::string& text, const PngCarrierForm& form);

/// A named carrier file.
struct PngCarrierFile {
    std::string name;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

inline void PrintTo(const PngCarrierFile& file, std::ostream* out) { *out << file.name; }

/// Carriers in every form: each filter type, pixel chunks from 1 byte to more than 1 MiB,
/// palette, grey, 16-bit, alpha, a transparent colour, interlaced, two rows and more, and
/// encode's own palette and RGB carriers. They seed the differential fuzzer.
std::vector<PngCarrierFile> pngCarrierForms();

/// Pseudo-random bytes, the same for the same seed.
std::string noiseText(std::size_t size, std::uint32_t seed);
