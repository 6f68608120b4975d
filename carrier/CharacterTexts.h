#pragma once

#include "TextCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace carrier {

/// Each stored byte's text in a codec, asked of the codec once for a whole decode: a byte's text
/// depends on the byte alone.
class CharacterTexts {
public:
    explicit CharacterTexts(const TextCodec& codec);

    std::string_view operator[](std::uint8_t byte) const { return m_texts[byte]; }
    /// The longest text of any byte.
    std::size_t longest() const { return m_longest; }
    /// A byte's text of at most four bytes, padded with zeros, and its length: a view may copy
    /// four bytes a character and keep size of them. Only where longest() is 4 or less.
    struct Padded {
        std::array<char, 4> text;
        std::uint32_t size;
    };
    const Padded& padded(std::uint8_t byte) const { return m_padded[byte]; }

private:
    std::array<std::string_view, 256> m_texts;
    std::array<Padded, 256> m_padded {};
    std::size_t m_longest = 0;
};

}
