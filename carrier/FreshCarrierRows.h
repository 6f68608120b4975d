#pragma once

#include "picture/PngRows.h"

#include <cstdint>
#include <string_view>

namespace carrier {

/// A fresh carrier of a text, made a piece at a time as the PNG writer takes it: white, but for
/// the length pixel and the character pixels, as encode makes it in a bitmap. A carrier of the
/// longest text is 816 MiB of pixels; this holds none of them. The text must outlive the rows.
class FreshCarrierRows final : public picture::PngRows {
public:
    FreshCarrierRows(int width, int height, std::string_view text);
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    bool withAlpha() const override { return false; }
    void piece(int y, int x, int count, std::uint8_t* samples) const override;

private:
    int m_width;
    int m_height;
    std::string_view m_text;
};

}
