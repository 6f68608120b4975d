#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/// A BMP file made to trip a reader up, and what the reader must make of it. The conformance
/// tests check each one, and the fuzzers start from them.
struct HostileFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    /// The message of the refusal; empty for a file that loads.
    std::string refusal;
    /// For a file that loads: its size, and every pixel's colour as 0x00BBGGRR, row by row from
    /// the top left.
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels {};
};

std::vector<HostileFile> hostileFiles();

/// Names a row of the tables in test output by its name alone.
void PrintTo(const HostileFile& file, std::ostream* out);

/// PNG and JPEG files made to trip the cover readers up. Their refusals name the source
/// "picture", as decodePicture is given in the tests.
std::vector<HostileFile> hostilePictures();
