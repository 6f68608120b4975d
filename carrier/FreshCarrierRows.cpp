#include "FreshCarrierRows.h"

#include "CarrierLayout.h"

#include <algorithm>
#include <cstring>

namespace carrier {

FreshCarrierRows::FreshCarrierRows(int width, int height, std::string_view text)
    : m_width(width)
    , m_height(height)
    , m_text(text)
{
}

void FreshCarrierRows::piece(int y, int x, int count, std::uint8_t* samples) const
{
    std::memset(samples, 0xFF, std::size_t(count) * 3);
    if (y != dataRow)
        return;
    // A pixel's colour as the bitmap keeps it: red in the low byte.
    auto put = [&](std::int64_t pixelX, picture::Colour colour) {
        if (pixelX < x || pixelX >= std::int64_t(x) + count)
            return;
        std::uint8_t* pixel = samples + std::size_t(pixelX - x) * 3;
        pixel[0] = std::uint8_t(colour);
        pixel[1] = std::uint8_t(colour >> 8);
        pixel[2] = std::uint8_t(colour >> 16);
    };
    put(lengthPixelX, picture::Colour(m_text.size()));
    // Character k, from 1, lies at characterX(k).
    const std::int64_t first = std::max<std::int64_t>(1, std::int64_t(x) - lengthPixelX);
    const std::int64_t last
        = std::min<std::int64_t>(std::int64_t(m_text.size()), std::int64_t(x) + count - 1 - lengthPixelX);
    for (std::int64_t k = first; k <= last; ++k) {
        std::uint8_t* pixel = samples + std::size_t(characterX(k) - x) * 3;
        pixel[0] = std::uint8_t(m_text[std::size_t(k - 1)]);
        pixel[1] = 0;
        pixel[2] = 0;
    }
}

}
