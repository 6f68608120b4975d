/*
 * Turns stored bytes into console text two at a time, through a table indexed by byte pair. The
 * constructor joins the two texts of each pair and marks line breaks; convert copies entries and
 * advances by their sizes. With terminal line breaks, a CR is written at once and a following LF
 * steps back over it, even across calls, through afterCarriageReturn.
 */
#include "CharacterPairs.h"

#include "base/Error.h"
#include "base/Messages.h"
#include "files/MappedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

CharacterPairs::CharacterPairs(const carrier::CharacterTexts& texts, bool terminalLineBreaks)
    : m_terminalLineBreaks(terminalLineBreaks)
{
    for (std::size_t byte = 0; byte < m_singles.size(); ++byte)
        m_singles[byte] = texts.padded(std::uint8_t(byte));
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
            // The pair CR LF drops the CR's text, so its entry holds the LF's text alone.
            const std::uint32_t firstSize = lineBreak ? 0 : firstText.size;
            std::copy_n(firstText.text.begin(), firstSize, pair.text.begin());
            std::copy_n(secondText.text.begin(), secondText.size, pair.text.begin() + firstSize);
            pair.size = firstSize + secondText.size;
            // Both flags stay false when terminal line breaks are off, so the loop in convert need
            // not test the mode.
            pair.startsWithLineFeed = terminalLineBreaks && first == lineFeed;
            pair.endsWithCarriageReturn = terminalLineBreaks && second == carriageReturn;
        }
    }
}

char* CharacterPairs::convert(std::span<const std::uint8_t> bytes, char* out, bool& afterCarriageReturn) const
{
    constexpr std::uint8_t carriageReturn = '\r';
    constexpr std::uint8_t lineFeed = '\n';
    bool after = afterCarriageReturn;
    std::size_t paired = 0;
    for (; paired + 1 < bytes.size(); paired += 2) {
        const Pair& pair = of(bytes[paired], bytes[paired + 1]);
        // The step back over a CR is worked out beside the output's own step, so that each pair
        // waits for one addition only.
        const std::ptrdiff_t back = std::ptrdiff_t(after & pair.startsWithLineFeed);
        // Copies eight bytes whatever the size; the next copy overwrites the surplus. When a CR
        // ended the pair before and this pair is LF and A, the LF lands on the CR and out grows by
        // 2 - 1 = 1.
        std::memcpy(out - back, pair.text.data(), 8);
        out += std::ptrdiff_t(pair.size) - back;
        after = pair.endsWithCarriageReturn;
    }
    if (paired < bytes.size()) {
        const std::uint8_t byte = bytes[paired];
        const carrier::CharacterTexts::Padded& text = m_singles[byte];
        // Unlike the loop, this does not test the mode, so afterCarriageReturn must come in false
        // when terminal line breaks are off.
        out -= std::ptrdiff_t(after && byte == lineFeed);
        std::memcpy(out, text.text.data(), 4);
        out += text.size;
        after = m_terminalLineBreaks && byte == carriageReturn;
    }
    afterCarriageReturn = after;
    return out;
}

}
