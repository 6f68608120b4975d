#include "CharacterPairs.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>

namespace cli {

CharacterPairs::CharacterPairs(const carrier::CharacterTexts& texts, bool terminalLineBreaks)
{
    constexpr std::size_t size = (std::size_t(1) << 16) * sizeof(Pair);
    m_pairs = std::unique_ptr<Pair[], files::MemoryRelease>(
        reinterpret_cast<Pair*>(files::mapMemory(size, 0, files::Commitment::reservedOnly)),
        files::MemoryRelease(size));
    if (!m_pairs)
        throw base::Error(base::messages::systemError(ENOMEM));
    constexpr std::uint8_t carriageReturn = '\r';
    constexpr std::uint8_t lineFeed = '\n';
    for (unsigned second = 0; second < 256; ++second) {
        const carrier::CharacterTexts::Padded& secondText = texts.padded(std::uint8_t(second));
        for (unsigned first = 0; first < 256; ++first) {
            const carrier::CharacterTexts::Padded& firstText = texts.padded(std::uint8_t(first));
            Pair& pair = m_pairs.get()[first | second << 8];
            const bool lineBreak = terminalLineBreaks && first == carriageReturn && second == lineFeed;
            const std::uint32_t firstSize = lineBreak ? 0 : firstText.size;
            std::copy_n(firstText.text.begin(), firstSize, pair.text.begin());
            std::copy_n(secondText.text.begin(), secondText.size, pair.text.begin() + firstSize);
            pair.size = firstSize + secondText.size;
            pair.startsWithLineFeed = terminalLineBreaks && first == lineFeed;
            pair.endsWithCarriageReturn = terminalLineBreaks && second == carriageReturn;
        }
    }
}

}
