#include "FreshCarrierRows.h"

#include "CarrierLayout.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace carrier {

namespace {

    // The byte values the text uses: one pass over it.
    std::array<bool, 256> usedBytes(std::string_view text)
    {
        std::array<bool, 256> used {};
        for (const char byte : text)
            used[std::uint8_t(byte)] = true;
        return used;
    }

    // The first and last of a text's characters, counting from 1, whose pixels lie among the
    // count pixels from x; first > last where none do. Character k lies at characterX(k).
    std::pair<std::int64_t, std::int64_t> charactersAmong(std::size_t textSize, int x, int count)
    {
        return { std::max<std::int64_t>(1, std::int64_t(x) - lengthPixelX),
            std::min<std::int64_t>(std::int64_t(textSize), std::int64_t(x) + count - 1 - lengthPixelX) };
    }

}

FreshCarrierRows::FreshCarrierRows(int width, int height, std::string_view text, Form form)
    : m_width(width)
    , m_height(height)
    , m_text(text)
{
    if (form == Form::rgb)
        return;
    // A character of byte b is the colour b, red alone, and takes the index b, so that a
    // reader's index is the character's byte; the length pixel's colour is the length, which may
    // be a character's colour, or white for the longest text. White, and a length colour that is
    // no red, take indices of byte values the text does not use.
    std::array<bool, 256> taken = usedBytes(text);
    std::vector<picture::Colour> colours(256);
    for (std::size_t byte = 0; byte < colours.size(); ++byte)
        colours[byte] = picture::Colour(byte);
    // A red alone has its own index; another colour the last index that no byte of the text
    // takes, where there is one left.
    auto place = [&](picture::Colour colour, std::uint8_t& index) {
        if (colour < colours.size()) {
            index = std::uint8_t(colour);
            taken[colour] = true;
            return true;
        }
        for (std::size_t i = taken.size(); i-- > 0;) {
            if (!taken[i]) {
                taken[i] = true;
                colours[i] = colour;
                index = std::uint8_t(i);
                return true;
            }
        }
        return false;
    };
    const auto length = picture::Colour(text.size());
    bool fits = place(length, m_lengthIndex);
    if (fits && length == picture::whiteColour)
        m_whiteIndex = m_lengthIndex;
    else if (fits)
        fits = place(picture::whiteColour, m_whiteIndex);
    if (fits)
        m_palette = std::move(colours);
}

void FreshCarrierRows::piece(int y, int x, int count, std::uint8_t* samples) const
{
    if (m_palette.empty())
        putSamples(y, x, count, samples);
    else
        putIndices(y, x, count, samples);
}

void FreshCarrierRows::putSamples(int y, int x, int count, std::uint8_t* samples) const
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
    const auto [first, last] = charactersAmong(m_text.size(), x, count);
    for (std::int64_t k = first; k <= last; ++k) {
        std::uint8_t* pixel = samples + std::size_t(characterX(k) - x) * 3;
        pixel[0] = std::uint8_t(m_text[std::size_t(k - 1)]);
        pixel[1] = 0;
        pixel[2] = 0;
    }
}

void FreshCarrierRows::putIndices(int y, int x, int count, std::uint8_t* indices) const
{
    std::memset(indices, m_whiteIndex, std::size_t(count));
    if (y != dataRow)
        return;
    if (lengthPixelX >= x && lengthPixelX < x + count)
        indices[lengthPixelX - x] = m_lengthIndex;
    const auto [first, last] = charactersAmong(m_text.size(), x, count);
    // A character's index is its byte.
    if (first <= last)
        std::memcpy(
            indices + (characterX(first) - x), m_text.data() + (first - 1), std::size_t(last - first + 1));
}

}
