#pragma once

#include "picture/PngRows.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace carrier {

/// A fresh carrier of a text, made a piece at a time as the PNG writer takes it: white, but for
/// the length pixel and the character pixels, as encode makes it in a bitmap. A carrier of the
/// longest text is 816 MiB of pixels; this holds none of them. The text must outlive the rows.
///
/// Its colours are white, the length pixel's and a red for each byte value the text uses, and
/// where they are at most 256 the rows are palette indices, the same pixels in a third of the
/// bytes: a third of the data for the decode to decompress. Entry b of the palette is the red b,
/// the colour of a character of byte b, but for white's and the length pixel's entries, which
/// take bytes the text does not use: a character's index is its byte. A text that uses 255 or 256 byte
/// values can leave the carrier more colours than a palette holds; its rows are samples.
class FreshCarrierRows final : public picture::PngRows {
public:
    enum class Form {
        paletteWhereTheColoursFit,
        rgb, // as encode wrote every carrier before it wrote palettes
    };
    FreshCarrierRows(
        int width, int height, std::string_view text, Form form = Form::paletteWhereTheColoursFit);
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool withAlpha() const override { return false; }
    std::span<const picture::Colour> palette() const override { return m_palette; }
    void piece(int y, int x, int count, std::uint8_t* samples) const override;

private:
    void putSamples(int y, int x, int count, std::uint8_t* samples) const;
    void putIndices(int y, int x, int count, std::uint8_t* indices) const;

    int m_width;
    int m_height;
    std::string_view m_text;
    std::vector<picture::Colour> m_palette; // empty where the colours do not fit one
    std::uint8_t m_lengthIndex = 0;
    std::uint8_t m_whiteIndex = 0;
};

}
