#pragma once

#include <cstddef>
#include <cstdint>

namespace picture {

/// The rows of a picture as the PNG writer takes them, a piece of a row at a time, so that
/// neither the picture nor a row of it need be held: 8-bit samples, red, green, blue and, with
/// alpha, alpha.
class PngRows {
public:
    virtual ~PngRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool withAlpha() const = 0;
    /// Pixels per metre across and down; 0 where the picture states none.
    virtual std::uint32_t xResolution() const { return 0; }
    virtual std::uint32_t yResolution() const { return 0; }
    /// The samples of pixels x to x + count - 1 of row y, which lie inside the picture.
    virtual void piece(int y, int x, int count, std::uint8_t* samples) const = 0;
};

}
