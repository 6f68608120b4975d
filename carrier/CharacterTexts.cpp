/*
 * Fills both lookup tables with one codec call per byte value.
 */
#include "CharacterTexts.h"

#include <algorithm>

namespace carrier {

CharacterTexts::CharacterTexts(const TextCodec& codec)
{
    for (std::size_t byte = 0; byte < m_texts.size(); ++byte) {
        const std::string_view text = codec.toText(std::uint8_t(byte));
        // Only a view is kept, so the characters it points to must outlive this table.
        m_texts[byte] = text;
        m_longest = std::max(m_longest, text.size());
        Padded& padded = m_padded[byte];
        // A five-byte text is cut to four here, while m_longest still records five.
        padded.size = std::uint32_t(std::min(text.size(), padded.text.size()));
        std::copy_n(text.begin(), padded.size, padded.text.begin());
    }
}

}
