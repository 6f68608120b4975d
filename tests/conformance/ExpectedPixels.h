#pragma once

#include "HostileFiles.h"
#include "picture/Bitmap.h"

#include <cstdio>
#include <string>
#include <vector>

/// The colour that a row of the hostile-file tables expects at x, y.
inline std::uint32_t expectedColour(const HostileFile& file, int x, int y)
{
    for (const ExpectedPixel& pixel : file.pixels)
        if (pixel.x == x && pixel.y == y)
            return pixel.colour;
    return file.fill;
}

/// How a loaded picture differs from what a row of the hostile-file tables expects: its size, or
/// a pixel that differs, as "x,y: 0x0000FF became 0x000000", a listed pixel first. Empty when they
/// agree.
inline std::string differenceFromExpected(const HostileFile& file, const picture::Bitmap& loaded)
{
    if (loaded.width() != file.width || loaded.height() != file.height)
        return "size " + std::to_string(loaded.width()) + "x" + std::to_string(loaded.height());
    auto difference = [&](int x, int y, std::uint32_t expected) {
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d: 0x%06X became 0x%06X", x, y, unsigned(expected),
            unsigned(loaded.pixel(x, y)));
        return std::string(text);
    };
    std::vector<bool> listed(std::size_t(file.width) * std::size_t(file.height));
    for (const ExpectedPixel& pixel : file.pixels) {
        if (pixel.x < 0 || pixel.y < 0 || pixel.x >= file.width || pixel.y >= file.height)
            return "the row lists pixel " + std::to_string(pixel.x) + "," + std::to_string(pixel.y);
        listed[std::size_t(pixel.y) * std::size_t(file.width) + std::size_t(pixel.x)] = true;
        if (loaded.pixel(pixel.x, pixel.y) != pixel.colour)
            return difference(pixel.x, pixel.y, pixel.colour);
    }
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            if (!listed[std::size_t(y) * std::size_t(file.width) + std::size_t(x)]
                && loaded.pixel(x, y) != file.fill)
                return difference(x, y, file.fill);
        }
    }
    return {};
}
