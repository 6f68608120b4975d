#include "CharacterTexts.h"

#include <algorithm>

namespace carrier {

CharacterTexts::CharacterTexts(const TextCodec& codec)
{
    for (std::size_t byte = 0; byte < m_texts.size(); ++byte) {
        const std::string_view text = codec.toText(std::uint8_t(byte));
        m_texts[byte] = text;
        m_longest = std::max(m_longest, text.size());
        std::copy_n(text.begin(), std::min(text.size(), m_padded[byte].size()), m_padded[byte].begin());
    }
}

}
