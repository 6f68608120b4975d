#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/// A pixel that a loaded picture must have, its colour as 0x00BBGGRR.
struct ExpectedPixel {
    int x;
    int y;
    std::uint32_t colour;
};

/// A BMP file made to trip a reader up, and what the reader must make of it. The conformance
/// tests check each one, and the fuzzers start from them.
struct HostileFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    /// The message of the refusal; empty for a file that loads.
    std::string refusal;
    /// For a file that loads: its size, and its pixels: every one has the fill's colour except
    /// those listed. A large picture is described in a few bytes, so that every test process,
    /// which makes the whole table, starts small.
    int width = 0;
    int height = 0;
    std::uint32_t fill = 0;
    std::vector<ExpectedPixel> pixels {};
};

/// The pixels of a small picture, each listed row by row from the top left.
std::vector<ExpectedPixel> everyPixel(int width, int height, const std::vector<std::uint32_t>& colours);

std::vector<HostileFile> hostileFiles();

/// Names a row of the tables in test output by its name alone.
void PrintTo(const HostileFile& file, std::ostream* out);

/// PNG and JPEG files made to trip the cover readers up. Their refusals name the source
/// "picture", as decodePicture is given in the tests.
std::vector<HostileFile> hostilePictures();
