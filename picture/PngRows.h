#pragma once

#include "Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace picture {

/// The rows of a picture as the PNG writer takes them, a piece of a row at a time, so that
/// neither the picture nor a row of it need be held: 8-bit samples, red, green, blue and, with
/// alpha, alpha; or, in a picture of at most 256 colours that names them in its palette, an
/// index into the palette a pixel.
class PngRows {
public:
    virtual ~PngRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool withAlpha() const = 0;
    /// The colours that the pixels' indices stand for, at most 256; none where the pixels are
    /// samples. A palette picture has no alpha.
    virtual std::span<const Colour> palette() const { return {}; }
    /// Pixels per metre across and down; 0 where the picture states none.
    virtual std::uint32_t xResolution() const { return 0; }
    virtual std::uint32_t yResolution() const { return 0; }
    /// The samples, or the indices, of pixels x to x + count - 1 of row y, which lie inside the
    /// picture.
    virtual void piece(int y, int x, int count, std::uint8_t* samples) const = 0;
};

}
