#pragma once

#include "HostileFiles.h"
#include "picture/Bitmap.h"

#include <cstdio>
#include <string>

/// How a loaded picture differs from what a row of the hostile-file tables expects: its size, or
/// the first pixel that differs, as "x,y: 0x0000FF became 0x000000". Empty when they agree.
inline std::string differenceFromExpected(const HostileFile& file, const platform::Bitmap& loaded)
{
    if (loaded.width() != file.width || loaded.height() != file.height)
        return "size " + std::to_string(loaded.width()) + "x" + std::to_string(loaded.height());
    if (file.pixels.size() != std::size_t(file.width) * std::size_t(file.height))
        return "the row lists " + std::to_string(file.pixels.size()) + " pixels";
    for (int y = 0; y < file.height; ++y) {
        for (int x = 0; x < file.width; ++x) {
            const std::uint32_t expected
                = file.pixels[std::size_t(y) * std::size_t(file.width) + std::size_t(x)];
            if (loaded.pixel(x, y) != expected) {
                char text[64];
                std::snprintf(text, sizeof text, "%d,%d: 0x%06X became 0x%06X", x, y, unsigned(expected),
                    unsigned(loaded.pixel(x, y)));
                return text;
            }
        }
    }
    return {};
}
